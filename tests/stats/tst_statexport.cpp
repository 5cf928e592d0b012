/*
 * Tests the grid export by writing a sorted StatTableModel to xlsx, docx and html files and
 * reading each file back into a table of strings, heading row first. The readers are small local
 * helpers: libzip for the archive members, QXmlStreamReader for the sheet and document XML, and
 * regular expressions for the HTML. The expected table is taken from what the model shows, so each
 * test checks the shown order and text rather than the raw query result. Further tests cover an
 * empty grid, an existing file being replaced, unwritable targets and a disk that fills up. The
 * read-only and full-disk cases mount a small tmpfs, which needs the super-user.
 */
#include "stats/StatExport.h"
#include "stats/StatTableModel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>
#include <QtTest>
#include <unistd.h>
#include <zip.h>

using Table = QList<QStringList>; // heading row first

namespace {

// Returns the bytes of one archive member, or an empty array when the archive cannot be opened,
// the member is absent or the read fails. The buffer is sized from zip_stat and then cut to the
// count zip_fread returned, so a short read gives a shorter array and a negative count gives an
// empty one. An empty array given to QXmlStreamReader yields no elements, so a missing member
// reads back as an empty table.
QByteArray zipEntry(const QString& file, const char* name) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray data;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t* entry = zip_fopen(archive, name, 0)) {
            data.resize(qsizetype(stat.size));
            const zip_int64_t read = zip_fread(entry, data.data(), stat.size);
            data.resize(read < 0 ? 0 : qsizetype(read));
            zip_fclose(entry);
        }
    }
    // The archive is closed on every path after a successful open, including when the member was
    // not found.
    zip_close(archive);
    return data;
}

// Lists the member names in archive index order; an archive that cannot be opened gives an empty
// list, which the callers' contains and equality checks then reject.
QStringList zipNames(const QString& file) {
    int error = 0;
    QStringList names;
    if (zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error)) {
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
            names << QString::fromUtf8(zip_get_name(archive, i, 0));
        zip_close(archive);
    }
    return names;
}

// Text of the elements named `text` inside the current element, up to its end.
QString innerText(QXmlStreamReader& xml, const QString& text, const QString& lineBreak = {}) {
    // The element the reader stands on when called marks the end: the loop stops at the first end
    // element with that name.
    const QString end = xml.name().toString();
    QString out;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == end)
            break;
        // readElementText consumes the text element through its end tag, so the loop resumes after
        // it. With lineBreak set, each start element of that name adds one '\n' in document order
        // between the texts.
        if (xml.isStartElement() && xml.name() == text)
            out += xml.readElementText();
        else if (xml.isStartElement() && !lineBreak.isEmpty() && xml.name() == lineBreak)
            out += '\n';
    }
    return out;
}

// Reads the leading letters of a cell reference as base-26 digits with A = 1 and returns a
// zero-based column: "C2" gives 3 - 1 = 2, and "AA10" gives (1 * 26 + 1) - 1 = 26.
int columnOf(const QString& cellRef) {
    int column = 0;
    for (const QChar ch : cellRef) {
        if (!ch.isLetter())
            break;
        column = column * 26 + (ch.unicode() - 'A' + 1);
    }
    return column - 1;
}

// The sheet's cells as texts; numbers as written, in `numbers` by cell reference.
Table readXlsx(const QString& file, QHash<QString, double>* numbers = nullptr) {
    QStringList shared;
    // The si entries are kept by position, so a shared cell whose value is "3" takes the fourth
    // entry; an index out of range gives an empty string through QList::value.
    QXmlStreamReader strings(zipEntry(file, "xl/sharedStrings.xml"));
    while (!strings.atEnd())
        if (strings.readNextStartElement() && strings.name() == QLatin1String("si"))
            shared << innerText(strings, "t");
    Table table;
    QXmlStreamReader xml(zipEntry(file, "xl/worksheets/sheet1.xml"));
    while (!xml.atEnd()) {
        xml.readNext();
        // Each row start adds an empty row; the cells that follow are put into it by column
        // letter.
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            table << QStringList();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QString ref = xml.attributes().value("r").toString();
            const QString type = xml.attributes().value("t").toString();
            // Cells of type inlineStr keep their text in t elements; all other cells keep it in v.
            QString value = type == "inlineStr" ? innerText(xml, "t") : innerText(xml, "v");
            if (type == "s")
                value = shared.value(value.toInt());
            else if (type.isEmpty() && numbers)
                numbers->insert(ref, value.toDouble());
            // Spreadsheet text keeps control characters as _xHHHH_.
            static const QRegularExpression escaped("_x([0-9A-F]{4})_");
            // Each match is replaced and the search starts again on the changed string, so
            // "bell_x0007_" becomes "bell" followed by U+0007. Only upper-case hex digits match.
            for (auto m = escaped.match(value); m.hasMatch(); m = escaped.match(value))
                value.replace(m.capturedStart(), m.capturedLength(),
                              QChar(m.captured(1).toUShort(nullptr, 16)));
            // In SpreadsheetML cells sit inside row elements, so a row has already been appended
            // when a cell is reached.
            QStringList& row = table.last();
            // The row is padded to exactly column + 1 entries, so a cell in column D of a fresh
            // row leaves A to C as empty strings. Trailing cells that were never written stay
            // absent.
            while (row.size() <= columnOf(ref))
                row << QString();
            row[columnOf(ref)] = value;
        }
    }
    return table;
}

// Flattens the rows of every table in word/document.xml into one Table in document order. Tables
// are only counted, through the optional out-parameter, so a test can assert that the document
// holds one.
Table readDocx(const QString& file, int* tables = nullptr) {
    Table table;
    QXmlStreamReader xml(zipEntry(file, "word/document.xml"));
    int count = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // QXmlStreamReader::name() is the local name, so the prefixed w:tbl, w:tr, w:tc, w:t and
        // w:br match without namespace handling.
        if (xml.isStartElement() && xml.name() == QLatin1String("tbl"))
            ++count;
        if (xml.isStartElement() && xml.name() == QLatin1String("tr"))
            table << QStringList();
        // Each tc gives one cell: its w:t texts joined with a '\n' for each w:br.
        if (xml.isStartElement() && xml.name() == QLatin1String("tc"))
            table.last() << innerText(xml, "t", "br");
    }
    // A parse error only warns. The rows read before it are still returned, and the later
    // comparison shows what is missing.
    if (xml.hasError())
        qWarning() << "document.xml:" << xml.errorString();
    if (tables)
        *tables = count;
    return table;
}

// Only bare "<tr>", "<th>" and "<td>" tags without attributes are matched, and the non-greedy
// patterns span line breaks.
Table readHtml(const QString& file) {
    QFile f(file);
    // If the open fails, readAll gives an empty array and the result is an empty table.
    f.open(QIODevice::ReadOnly);
    const QString html = QString::fromUtf8(f.readAll());
    Table table;
    static const QRegularExpression rowRe("<tr>(.*?)</tr>",
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRe("<t[hd]>(.*?)</t[hd]>",
                                           QRegularExpression::DotMatchesEverythingOption);
    for (auto row = rowRe.globalMatch(html); row.hasNext();) {
        QStringList cells;
        for (auto cell = cellRe.globalMatch(row.next().captured(1)); cell.hasNext();) {
            const QString raw = cell.next().captured(1);
            // Cell text that still holds '<', '>' or '"' comes back prefixed with "UNESCAPED:", so
            // a missing escape fails the comparison visibly.
            if (raw.contains('<') || raw.contains('>') || raw.contains('"'))
                cells << QStringLiteral("UNESCAPED:") + raw;
            else
                cells << QString(raw)
                             .replace("&lt;", "<")
                             .replace("&gt;", ">")
                             .replace("&quot;", "\"")
                             .replace("&amp;", "&");
        }
        table << cells;
    }
    return table;
}

// Four rows built to stress the writers. They hold markup with '&' and quotes, CJK text, a CR LF
// break with an apostrophe, and a bell character beside "]]>" and an entity. The amounts need
// rounding (0.004, 1.005), and there are nulls in both numeric columns. The field names match
// those that sampleColumns draws on.
AdoQuery sampleResult() {
    AdoQuery query;
    query.setResult({"Name", "Amount", "Qty"}, {{QString("<b>Tom & \"Jerry\"</b>"), 1234.5, 3.0},
                                                {QString("张三"), 0.004, 2.5},
                                                {QString("O'Neil\r\nline two"), 1.005, QVariant()},
                                                {QString("bell\x07 ]]> &amp;"), QVariant(), 10.0}});
    return query;
}

// One column of each kind. The running-number column draws on no field, and the text column's
// heading holds '<' and '>' to test heading escapes.
QVector<StatColumn> sampleColumns() {
    return {{"序号", 60, StatCellKind::RunningNumber, {}},
            {"名称<>", 200, StatCellKind::Text, "Name"},
            {"金额", 100, StatCellKind::Amount, "Amount"},
            {"数量", 100, StatCellKind::DbNumber, "Qty"}};
}

// What the grid shows, heading row first.
Table shown(const QAbstractItemModel& model) {
    // Display text is read through data(), so the model's sorting and number formatting are part
    // of the expected table. Row 0 holds the horizontal headers.
    Table table{QStringList()};
    for (int c = 0; c < model.columnCount(); ++c)
        table[0] << model.headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model.columnCount(); ++c)
            row << model.data(model.index(r, c)).toString();
        table << row;
    }
    return table;
}

// Every format is expected to drop U+0007, so the expected cells remove it before the comparison.
QString withoutControls(QString text) {
    return text.remove(QChar(0x07));
}

// A small file system of its own in a temporary folder (the super-user only): full after
// 64 KB, or read-only. Unmounted when it goes.
class SmallFileSystem {
public:
    // Mounts a tmpfs with the given options over the temporary folder, but only when the effective
    // user is root and the folder was made. Otherwise mounted_ stays false and the caller skips.
    // An exit status of 0 from mount counts as mounted.
    explicit SmallFileSystem(const QString& options) {
        if (geteuid() != 0 || !dir_.isValid())
            return;
        mounted_ =
            QProcess::execute("mount", {"-t", "tmpfs", "-o", options, "tmpfs", dir_.path()}) == 0;
    }
    // The destructor body runs before the members are destroyed, so the unmount happens before
    // QTemporaryDir removes the folder.
    ~SmallFileSystem() {
        if (mounted_)
            QProcess::execute("umount", {dir_.path()});
    }
    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }

private:
    // Declared before mounted_, so the folder exists by the time the constructor body runs.
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace

// Lets StatExportFormat be used as a QTest data column and read with QFETCH.
Q_DECLARE_METATYPE(StatExportFormat)

class TestStatExport : public QObject {
    Q_OBJECT
private slots:
    void settings() {
        // defaultSuffix has no leading dot; callers add it, as the export tests do with "." +
        // defaultSuffix.
        QCOMPARE(StatExportSettingsFor(StatExportFormat::Excel).defaultSuffix, QString("xlsx"));
        QCOMPARE(StatExportSettingsFor(StatExportFormat::Word).defaultSuffix, QString("docx"));
        QCOMPARE(StatExportSettingsFor(StatExportFormat::Html).defaultSuffix, QString("html"));
        QCOMPARE(StatExportSettingsFor(StatExportFormat::Excel).filter,
                 QString("Excel文件 (*.xlsx)"));
        QCOMPARE(StatExportSettingsFor(StatExportFormat::Word).filter,
                 QString("Word文件 (*.docx)"));
        QCOMPARE(StatExportSettingsFor(StatExportFormat::Html).filter,
                 QString("Html文件 (*.html)"));
    }

    // Headings and cells in the grid's shown order, whatever characters they hold.
    void contentInGridOrder_data() {
        // One row per format; the other data-driven tests reuse this function.
        QTest::addColumn<StatExportFormat>("format");
        QTest::newRow("xlsx") << StatExportFormat::Excel;
        QTest::newRow("docx") << StatExportFormat::Word;
        QTest::newRow("html") << StatExportFormat::Html;
    }
    void contentInGridOrder() {
        QFETCH(StatExportFormat, format);
        StatTableModel model(sampleColumns());
        model.setResult(sampleResult());
        // Sorting by the amount column makes the shown order differ from the query order. The two
        // checks pin row 0 to the 1234.5 sample row, with running number 1, and the last row to an
        // amount shown as "0.00".
        model.sort(2, Qt::DescendingOrder); // the shown order is what goes out
        QCOMPARE(model.cellText(0, 0), QString("1"));
        QCOMPARE(model.cellText(3, 2), QString("0.00"));
        Table expected = shown(model);
        for (QStringList& row : expected)
            for (QString& cell : row)
                cell = withoutControls(cell);

        QTemporaryDir dir;
        // The file name holds CJK characters and parentheses, so non-ASCII path handling is
        // exercised in each format.
        const QString path = dir.filePath("收据统计(统计时间2015年05月01日)." +
                                          StatExportSettingsFor(format).defaultSuffix);
        QString error;
        // QVERIFY2 prints the returned reason when the export fails.
        QVERIFY2(ExportStatGrid(model, format, path, "收据统计", &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        // Exactly one file must be in the folder afterwards, so no temporary or side file may
        // remain next to the target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QFileInfo(path).fileName()}));

        // STAT_EXPORT_DIR: keep a copy for a look with other programs.
        if (const QString keep = qEnvironmentVariable("STAT_EXPORT_DIR"); !keep.isEmpty()) {
            QDir().mkpath(keep);
            // QFile::copy does not overwrite an existing file, so an older copy is removed first.
            QFile::remove(QDir(keep).filePath(QFileInfo(path).fileName()));
            QFile::copy(path, QDir(keep).filePath(QFileInfo(path).fileName()));
        }

        Table written;
        switch (format) {
        case StatExportFormat::Excel: {
            QHash<QString, double> numbers;
            written = readXlsx(path, &numbers);
            // Amounts and counts are numbers in the workbook; the texts compare as shown.
            QCOMPARE(numbers.value("C2"), 1234.5);
            QCOMPARE(numbers.value("D2"), 3.0);
            // The running number is a number in the workbook as well: 1 for the first shown row.
            QCOMPARE(numbers.value("A2"), 1.0);
            for (QStringList& row : expected)
                for (QString& cell : row)
                    cell.replace("\r\n", "\n"); // a cell's line break is a line feed
            // Numeric cells read back as raw text, such as "1" or "1234.5", so they are formatted
            // the way the grid shows them. The running number goes through QString::number (1.0
            // gives "1"), and the amount gets two decimals ("1234.5" gives "1234.50").
            for (int r = 1; r < written.size(); ++r) {
                written[r][0] = QString::number(written[r][0].toDouble());
                written[r][2] = QString::number(written[r][2].toDouble(), 'f', 2);
            }
            // Rows with absent trailing cells are padded to the four columns of the grid.
            for (QStringList& row : written)
                while (row.size() < 4)
                    row << QString(); // empty cells are not written
            QVERIFY(zipNames(path).contains("[Content_Types].xml"));
            break;
        }
        case StatExportFormat::Word: {
            int tables = 0;
            written = readDocx(path, &tables);
            // All rows read by readDocx must come from a single table.
            QCOMPARE(tables, 1);
            // readDocx gives '\n' for each w:br, while the grid text holds CR LF.
            for (QStringList& row : written)
                for (QString& cell : row)
                    cell.replace('\n', "\r\n"); // a break of the run stands for a line break
            // The exact member list, in archive order: anything extra or missing fails.
            QCOMPARE(zipNames(path),
                     QStringList({"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));
            QVERIFY(zipEntry(path, "[Content_Types].xml")
                        .contains("wordprocessingml.document.main+xml"));
            break;
        }
        case StatExportFormat::Html: {
            written = readHtml(path);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            // The raw file must hold the escaped form of the markup cell and of the '<' '>'
            // heading.
            QVERIFY(html.contains("&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;"));
            QVERIFY(html.contains("名称&lt;&gt;"));
            QVERIFY(html.contains("<meta charset=\"utf-8\">"));
            break;
        }
        }
        // The same comparison serves all three formats, after the per-format adjustments above.
        QCOMPARE(written, expected);
    }

    void emptyGridWritesHeadingsOnly_data() { contentInGridOrder_data(); }
    // Without setResult the model holds only headings, so each reader must give exactly the
    // heading row, with the "<>" heading unescaped.
    void emptyGridWritesHeadingsOnly() {
        QFETCH(StatExportFormat, format);
        StatTableModel model(sampleColumns());
        QTemporaryDir dir;
        const QString path = dir.filePath("empty." + StatExportSettingsFor(format).defaultSuffix);
        QString error;
        QVERIFY2(ExportStatGrid(model, format, path, "销量统计", &error), qPrintable(error));
        const Table written = format == StatExportFormat::Excel  ? readXlsx(path)
                              : format == StatExportFormat::Word ? readDocx(path)
                                                                 : readHtml(path);
        QCOMPARE(written, Table({QStringList({"序号", "名称<>", "金额", "数量"})}));
    }

    void replacesAnExistingFile() {
        StatTableModel model(sampleColumns());
        model.setResult(sampleResult());
        QTemporaryDir dir;
        const QString path = dir.filePath("a.html");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content that is longer than nothing");
        old.close();
        QString error;
        QVERIFY(ExportStatGrid(model, StatExportFormat::Html, path, "t", &error));
        // The heading row plus the four sample rows: the new content replaced the old file
        // entirely.
        QCOMPARE(readHtml(path).size(), 5);
    }

    // A file that cannot be written gives the reason and leaves nothing behind.
    void unwritableTargets_data() {
        QTest::addColumn<StatExportFormat>("format");
        QTest::addColumn<QString>("where"); // missing folder, a folder, read-only folder
        // Nine rows in all, three places for each of the three formats.
        for (const char* where : {"missing", "folder", "readonly"}) {
            QTest::addRow("xlsx %s", where) << StatExportFormat::Excel << QString(where);
            QTest::addRow("docx %s", where) << StatExportFormat::Word << QString(where);
            QTest::addRow("html %s", where) << StatExportFormat::Html << QString(where);
        }
    }
    void unwritableTargets() {
        QFETCH(StatExportFormat, format);
        QFETCH(QString, where);
        StatTableModel model(sampleColumns());
        model.setResult(sampleResult());
        QTemporaryDir dir;
        const QString suffix = "." + StatExportSettingsFor(format).defaultSuffix;
        QString path;
        // The folder whose listing must not change because of the failed export.
        QString watched = dir.path();
        // Held by a unique_ptr, so the file system stays mounted until the function returns and is
        // unmounted on any return, QSKIP included.
        std::unique_ptr<SmallFileSystem> readOnly;
        if (where == "missing") {
            // The parent folders do not exist, and the export must not create them.
            path = dir.filePath("no/such/folder/x" + suffix);
        } else if (where == "folder") {
            path = dir.filePath("taken" + suffix);
            // A folder already occupies the target path.
            QVERIFY(QDir(dir.path()).mkdir("taken" + suffix));
        } else if (geteuid() == 0) {
            // The super-user writes into read-only folders: a read-only file system instead.
            readOnly.reset(new SmallFileSystem("size=64k,ro"));
            if (!readOnly->mounted())
                QSKIP("no read-only file system could be mounted");
            watched = readOnly->path();
            path = watched + "/x" + suffix;
        } else {
            QVERIFY(QDir(dir.path()).mkdir("ro"));
            watched = dir.filePath("ro");
            // With owner read and search only, a user other than root cannot create entries in the
            // folder.
            QFile::setPermissions(watched, QFile::ReadOwner | QFile::ExeOwner);
            path = watched + "/x" + suffix;
        }
        const QStringList before =
            QDir(watched).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QString error;
        QVERIFY(!ExportStatGrid(model, format, path, "t", &error));
        // The reason must name the path in native separators.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        // More than eight characters beyond the path must be present, so the message gives some
        // reason besides the name.
        QVERIFY2(error.size() > QDir::toNativeSeparators(path).size() + 8,
                 qPrintable(error)); // a reason
        QCOMPARE(QDir(watched).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 before);
        // Write permission is given back so QTemporaryDir can delete the folder.
        if (where == "readonly")
            QFile::setPermissions(watched, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A disk that fills up while the file is written: the reason, and neither the shortened
    // file nor a temporary one is left; an earlier file of that name stays as it was.
    void fullDisk_data() { contentInGridOrder_data(); }
    void fullDisk() {
        QFETCH(StatExportFormat, format);
        // 64 KB of space; the test is skipped unless it runs as root.
        SmallFileSystem disk("size=64k");
        if (!disk.mounted())
            QSKIP("no small file system could be mounted (the super-user only)");
        QVector<QVector<QVariant>> rows;
        // 20000 rows with distinct names, so the export outgrows the 64 KB file system in every
        // format.
        for (int i = 0; i < 20000; ++i)
            rows.push_back({QString("第 %1 行的名称").arg(i), i * 1.25, double(i % 7)});
        AdoQuery result;
        result.setResult({"Name", "Amount", "Qty"}, rows);
        StatTableModel model(sampleColumns());
        model.setResult(result);
        const QString path =
            QDir(disk.path()).filePath("big." + StatExportSettingsFor(format).defaultSuffix);
        // An earlier file of the target name takes some of the space and must survive unchanged.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
        earlier.close();
        QString error;
        QVERIFY(!ExportStatGrid(model, format, path, "t", &error));
        // The reason must end with the system's text for a full device.
        QVERIFY2(error.endsWith("No space left on device"), qPrintable(error));
        // Only the earlier file is left, with no partial target and no temporary file.
        QCOMPARE(
            QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({QFileInfo(path).fileName()}));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier export"));
    }
};

// A QCoreApplication is enough, because the test shows no widgets.
QTEST_GUILESS_MAIN(TestStatExport)
#include "tst_statexport.moc"
