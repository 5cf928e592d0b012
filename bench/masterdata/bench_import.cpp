// Importing 50,000 students from a workbook and from a CSV file: reading, the preview and the
// one-transaction write, then the same file again as updates.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_import
#include "TestSupport.h"
#include "masterdata/MasterDataImport.h"
#include "masterdata/TableFile.h"
#include "storage/ADOHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <xlsxwriter.h>

namespace {
// Number of generated students; studentTable puts one header row on top, so it returns kStudents +
// 1 rows.
constexpr int kStudents = 50000;

// Header row of column titles, then one row per student with values derived from i: student 7 gets
// S000007, 学生7, 第8中学 (1 + 7 % 20), 专业8 (1 + 7 % 15), 男 (odd i), 13800000007 and 100007, so schools
// repeat every 20 rows and majors every 15.
QVector<QStringList> studentTable() {
    QVector<QStringList> rows{{"学生编号", "学生姓名", "在读学校", "专业课程", "性别", "联系电话",
                               "QQ / 微信", "身份证号", "现在住址"}};
    for (int i = 1; i <= kStudents; ++i)
        rows << QStringList{QString("S%1").arg(i, 6, 10, QChar('0')),
                            QString("学生%1").arg(i),
                            QString("第%1中学").arg(1 + i % 20),
                            QString("专业%1").arg(1 + i % 15),
                            i % 2 ? "男" : "女",
                            QString::number(13800000000LL + i),
                            QString::number(100000 + i),
                            QString("11010119900101%1").arg(i % 10000, 4, 10, QChar('0')),
                            QString("北京市海淀区某某路%1号").arg(i)};
    return rows;
}

// Writes every cell as a string into one new sheet; libxlsxwriter only produces the file when
// workbook_close runs.
void writeWorkbook(const QString& path, const QVector<QStringList>& rows) {
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                   rows[r][c].toUtf8().constData(), nullptr);
    workbook_close(book);
}

// Returns the milliseconds since the last start or restart and restarts the timer, so successive
// calls time successive phases.
double since(QElapsedTimer& timer) {
    const double ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    return ms;
}

void report(const char* what, double ms) {
    std::printf("%-50s %9.1f ms\n", what, ms);
}

// Times the three phases separately; the column mapping is guessed from the first row, the header,
// and value(0) yields an empty list for a file with no rows.
void importOnce(const QString& what, const QString& path, bool update) {
    QElapsedTimer timer;
    timer.start();
    const TableFile table = ReadTableFile(path);
    report(qPrintable(what + " read"), since(timer));
    const ImportPreview preview = BuildImportPreview(
        ImportKind::Students, table.rows,
        GuessImportMapping(ImportKind::Students, table.rows.value(0)), {update, true});
    report(qPrintable(what + " preview"), since(timer));
    const ImportResult result = CommitImport(preview);
    report(qPrintable(what + " write"), since(timer));
    // The failure text is printed only when the commit reports it did not succeed.
    std::printf("  %s%s\n", qPrintable(ImportSummary(result.added, result.updated, result.refused)),
                result.ok ? "" : qPrintable("  FAILED: " + result.error));
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestAppFolder folder;
    QTemporaryDir dir;
    const QVector<QStringList> rows = studentTable();
    const QString workbook = dir.filePath("students.xlsx");
    const QString csv = dir.filePath("students.csv");
    writeWorkbook(workbook, rows);
    WriteCsvFile(csv, rows);
    std::printf("%d students\n", kStudents);
    // The CSV holds the same rows as the workbook, so after this run every student already exists
    // and the second run, with update set, measures the update path instead of inserts.
    importOnce("xlsx, all new:", workbook, false);
    importOnce("csv, all existing, updated:", csv, true);
    return 0;
}
