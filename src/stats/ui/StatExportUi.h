#pragma once
#include "stats/StatExport.h"

#include <QString>

class QAbstractItemModel;

// The export of a shown grid as the statistics screens do it: asks for the file (proposing
// "<caption>(统计时间yyyy年MM月dd日)" in the home folder, the format's suffix added when none is
// typed), writes it under a wait cursor and says "导出成功！" or "导出失败！" with the reason.
// True when the file was written; false when cancelled or failed.
bool ExportGridAskingFile(const QAbstractItemModel& grid, StatExportFormat format,
                          const QString& caption, const QString& title);
