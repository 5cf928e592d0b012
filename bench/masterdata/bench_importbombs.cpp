// Peak memory of reading hostile and very large import files: each file is read in a process
// of its own (this program started again with "read <file>"), which prints its peak resident
// size, so that building the file does not count.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_importbombs
#include "masterdata/TableFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int readOnly(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    const TableFile table = ReadTableFile(path);
    std::printf("%ld|%lld|%lld|%s\n", peakKilobytes(), timer.elapsed(),
                static_cast<long long>(table.rows.size()),
                qPrintable(table.ok() ? QStringLiteral("read") : table.error));
    return 0;
}

const QByteArray kSheetHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://"
                              "schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const QByteArray kSheetTail = "</sheetData></worksheet>";

// A package of parts given as files on disk (libzip packs them at close).
void writeZip(const QString& path, const QVector<QPair<QString, QString>>& partFiles) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [part, file] : partFiles)
        zip_file_add(zip, part.toUtf8().constData(),
                     zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1),
                     ZIP_FL_OVERWRITE);
    zip_close(zip);
}

QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Rows each holding one value at the sheet's last column, XFD.
QString xfdWorkbook(const QTemporaryDir& dir) {
    const QString path = dir.filePath("xfd.xlsx");
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (lxw_row_t r = 0; r < 20000; ++r)
        worksheet_write_string(sheet, r, 16383, "x", nullptr);
    workbook_close(book);
    return path;
}

// The same rows with the XFD cells formatted but empty, as spreadsheets leave them.
QString xfdFormattedWorkbook(const QTemporaryDir& dir) {
    const QString sheet = dir.filePath("xfd-formatted.xml");
    QByteArray xml = kSheetHead;
    for (int r = 1; r <= 20000; ++r)
        xml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>S%1</t></is></c>"
                              "<c r=\"XFD%1\" s=\"0\"/></row>")
                   .arg(r)
                   .toUtf8();
    writeBytes(sheet, xml + kSheetTail);
    const QString path = dir.filePath("xfd-formatted.xlsx");
    writeZip(path, {{"xl/worksheets/sheet1.xml", sheet}});
    return path;
}

// 500 MiB of shared strings packed into about a megabyte.
QString sharedStringsBomb(const QTemporaryDir& dir) {
    const QString strings = dir.filePath("strings.xml");
    QFile file(strings);
    file.open(QIODevice::WriteOnly);
    file.write("<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
               "spreadsheetml/2006/main\">");
    const QByteArray item = "<si><t>" + QByteArray(1 << 20, 'a') + "</t></si>";
    for (int i = 0; i < 500; ++i)
        file.write(item);
    file.write("</sst>");
    file.close();
    const QString sheet = writeBytes(dir.filePath("sheet.xml"),
                                     kSheetHead + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" +
                                         kSheetTail);
    const QString path = dir.filePath("strings-bomb.xlsx");
    writeZip(path, {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
    QFile::remove(strings);
    return path;
}

// One 1,000-character shared string used by 20,000 cells: 20 M characters built.
QString reusedStringWorkbook(const QTemporaryDir& dir) {
    const QString strings = writeBytes(
        dir.filePath("one.xml"),
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>" +
            QByteArray(1000, 'a') + "</t></si></sst>");
    QByteArray xml = kSheetHead;
    for (int r = 1; r <= 20000; ++r)
        xml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>0</v></c></row>").arg(r).toUtf8();
    const QString sheet = writeBytes(dir.filePath("reused.xml"), xml + kSheetTail);
    const QString path = dir.filePath("reused.xlsx");
    writeZip(path, {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
    return path;
}

QString csvOfColumns(const QTemporaryDir& dir, const QString& name, int rows) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    const QByteArray row = QByteArray(1000000, ',') + "\r\n";
    for (int r = 0; r < rows; ++r)
        file.write(row);
    return file.fileName();
}

// A quote opened in row 3 of a file just under the size limit.
QString unclosedQuoteCsv(const QTemporaryDir& dir) {
    QByteArray bytes("学生编号,学生姓名\r\nS1,甲\r\nS2,\"乙\r\n");
    const QByteArray row = "S3,丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙丙\r\n";
    while (bytes.size() + row.size() < TableLimits::FileBytes)
        bytes += row;
    return writeBytes(dir.filePath("quote.csv"), bytes);
}

// A real list near the cell limit: 90,000 students of 11 columns.
QString largeCsv(const QTemporaryDir& dir) {
    QByteArray bytes("在读学校,专业课程,专业教师,学习时间,学生编号,学生姓名,性别,联系电话,"
                     "QQ / 微信,身份证号,现在住址\r\n");
    for (int i = 1; i <= 90000; ++i)
        bytes += QStringLiteral("第%1中学,专业%2,教师%3,周末,S%4,学生%4,男,%5,%6,110101199001011234,"
                                "北京市海淀区某某路%4号\r\n")
                     .arg(i % 20)
                     .arg(i % 15)
                     .arg(i % 9)
                     .arg(i)
                     .arg(13800000000LL + i)
                     .arg(100000 + i)
                     .toUtf8();
    return writeBytes(dir.filePath("large.csv"), bytes);
}

// As much as the limits let in: a million cells in just under 16 MB of Chinese text.
QString fullestCsv(const QTemporaryDir& dir) {
    QByteArray bytes;
    const QByteArray cell = QString(5, QChar(0x5F20)).toUtf8(); // 15 bytes, 5 characters
    QByteArray row;
    for (int c = 0; c < 10; ++c)
        row += cell + (c < 9 ? "," : "\r\n");
    for (int r = 0; r < 99999 && bytes.size() + row.size() < TableLimits::FileBytes; ++r)
        bytes += row;
    return writeBytes(dir.filePath("fullest.csv"), bytes);
}

void measure(const char* what, const QString& path) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("read"), path});
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split('|');
    std::printf("%-44s %8.1f MB file %8.1f MB peak %7s ms  %s rows  %s\n", what,
                QFileInfo(path).size() / 1048576.0, parts.value(0).toDouble() / 1024.0,
                parts.value(1).constData(), parts.value(2).constData(), parts.value(3).constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "read")
        return readOnly(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;
    measure("20,000 rows with a value at XFD", xfdWorkbook(dir));
    measure("20,000 rows with an empty cell at XFD", xfdFormattedWorkbook(dir));
    measure("500 MiB of shared strings", sharedStringsBomb(dir));
    measure("one shared string used by 20,000 cells", reusedStringWorkbook(dir));
    measure("CSV of 10^6 columns, 15 rows", csvOfColumns(dir, "wide.csv", 15));
    measure("CSV of 10^6 columns, 100 rows", csvOfColumns(dir, "wider.csv", 100));
    measure("CSV with a quote never closed", unclosedQuoteCsv(dir));
    measure("CSV of 90,000 students", largeCsv(dir));
    measure("CSV as full as the limits allow", fullestCsv(dir));
    return 0;
}
