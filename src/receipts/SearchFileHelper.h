#pragma once
#include <QString>
#include <QStringList>

// Folder listing for the receipt templates. The rule: every file of the folder (folders and
// the entries "." and ".." skipped) whose name ends exactly, letter case included, with the
// extension; listed without the extension when asked. A file 收据.fr3 is listed as 收据, while
// 收据.FR3 and 说明.txt are not. The names come in name order (as the Windows file system
// returns them), so the position kept by the template box stays meaningful.

inline const QString kTemplateExtension = QStringLiteral(".fr3");

// An empty extension lists every file. A missing folder lists nothing.
QStringList SearchFiles(const QString& folder, bool dropExtension, const QString& extension);

// The template folder Data/Template of the program's folder.
QString TemplateFolder();
// The names of the templates in the template folder, without extension.
QStringList TemplateNames();
// The file of a template name: Data/Template/<name>.fr3.
QString TemplateFilePath(const QString& templateName);
// A name from the template box names a file inside the template folder (no folder parts).
bool IsPlainTemplateName(const QString& templateName);
