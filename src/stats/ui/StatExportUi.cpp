/*
 * Asks where to save a grid export, proposing a dated name in the home folder, then writes the
 * file with ExportStatGrid under a wait cursor and reports success, or the error it returned, in a
 * message box.
 */
#include "stats/ui/StatExportUi.h"

#include "stats/StatResults.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

bool ExportGridAskingFile(const QAbstractItemModel& grid, StatExportFormat format,
                          const QString& caption, const QString& title) {
    const StatExportSettings settings = StatExportSettingsFor(format);
    const QString proposed =
        QDir(QDir::homePath()).filePath(StatExportProposedName(caption, Clock::now().date()));
    QString path = Dialogs::handler()->saveFileName(QStringLiteral("另存为"), proposed,
                                                    settings.filter, settings.defaultSuffix);
    if (path.trimmed().isEmpty())
        return false; // cancelled
    // A typed name without a suffix gets the format's default one, so "report" becomes
    // "report.<defaultSuffix>"; a name that has any suffix is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + settings.defaultSuffix;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = ExportStatGrid(grid, format, path, title, &error);
    QApplication::restoreOverrideCursor();
    if (!done) {
        ShowErrorBox(QStringLiteral("导出失败！\r") + error);
        return false;
    }
    ShowDoneBox(QStringLiteral("导出成功！"));
    return true;
}
