#pragma once
#include <QString>

// The one place that knows where the program's files live. Tests point it at
// temporary folders; the program uses the executable's folder and the home folder.
//
// Two layouts:
// - the build folder: the Data folder sits beside the executable (build/Data);
// - an installed copy (<prefix>/bin/receiptdesk with the delivered Data folder at
//   <prefix>/share/receiptdesk/Data and none beside the executable): each user works on an own
//   copy in the XDG data folder, ~/.local/share/receiptdesk/Data, laid out at start.
namespace AppPaths {
QString appDir();
void setAppDir(const QString& dir);   // empty restores the executable's folder
QString dataHome();                   // the XDG data folder, normally ~/.local/share
void setDataHome(const QString& dir); // empty restores the default
QString deliveredDataDir();           // an installed copy's read-only Data folder
bool isInstalledLayout();
QString dataDir();
// For an installed copy, copies every file of the delivered Data folder that is missing from
// the user's Data folder; existing files are never touched. Folders it creates are private to
// the user (0700), files it copies are read-write for the user only (0600). Returns what went
// wrong, or an empty text. Does nothing in the build folder.
QString layOutUserData();
QString databaseFile();
QString configFile();
QString templateDir();
QString backupDir();
void setBackupDir(const QString& dir); // empty restores the default
} // namespace AppPaths
