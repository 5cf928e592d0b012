#pragma once
#include <QString>

class QAbstractItemModel;

// Exports of a result grid: its heading row and its cells in the grid's shown order, to an
// Excel workbook (.xlsx), a Word document (.docx, one table) or an HTML page (.html).
// A file is only ever complete: it is built aside and then put in place of the target by
// QSaveFile (a temporary file beside the target, renamed on success), so a failure leaves
// neither a partial file nor a damaged earlier one.

enum class StatExportFormat { Excel, Word, Html };

struct StatExportSettings {
    QString defaultSuffix; // "xlsx"
    QString filter;        // "Excel文件 (*.xlsx)"
};
StatExportSettings StatExportSettingsFor(StatExportFormat format);

// False with the reason in `error` when the file could not be produced or written.
bool ExportStatGrid(const QAbstractItemModel& grid, StatExportFormat format, const QString& path,
                    const QString& title, QString* error);
