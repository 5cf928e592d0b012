/*
 * Tests the import of students and products from table files, end to end. Files are built in
 * temporary folders: CSV through iconv, workbooks through libxlsxwriter, and hand-made zips
 * through libzip. ReadTableFile or ReadXlsxFile turns each file into a TableFile of text rows or
 * an error. GuessImportMapping matches the heading row to the import fields, BuildImportPreview
 * sorts every data row into add, update or a refusal reason, and CommitImport writes the accepted
 * rows. Each test that touches the database first creates a TestAppFolder, then checks its results
 * by querying tb_Student, tb_Product and tb_AuditLog directly.
 */
#include "TestSupport.h"
#include "masterdata/MasterDataImport.h"
#include "masterdata/ProductStore.h"
#include "masterdata/StudentStore.h"
#include "masterdata/TableFile.h"
#include "storage/ADOHelper.h"
#include "storage/NameList.h"
#include "storage/StorableText.h"
#include "masterdata/NameListStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <iconv.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

using Rows = QVector<QStringList>;

QByteArray toGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // GBK takes at most as many bytes as UTF-8 for the same text (a Chinese character is three
    // UTF-8 bytes but two GBK bytes), so doubling the input plus a small margin always leaves
    // room. For example, the 6 UTF-8 bytes of "张三" get a 20-byte buffer and use 4 of them.
    QByteArray out(utf8.size() * 2 + 8, Qt::Uninitialized);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = size_t(utf8.size());
    char* to = out.data();
    size_t outLeft = size_t(out.size());
    // iconv advances `to` past every byte it writes and returns size_t(-1) when some input cannot
    // be converted.
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1);
    iconv_close(cd);
    // Cuts the buffer back to the bytes actually written.
    out.truncate(to - out.data());
    // A failed conversion gives an empty array, which readsCsvInEachEncoding rejects before
    // reading, so a bad fixture fails loudly instead of testing an empty file.
    return ok ? out : QByteArray();
}

// Returns the path even if the write failed; the readers under test then report the problem.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A workbook as Excel users send it: text cells, a phone kept as a number, an empty cell, a
// second sheet that is not read. `inlineStrings` writes texts inside the cells (libxlsxwriter's
// constant-memory mode), as some tools do, instead of in the shared strings.
QString writeWorkbook(const QTemporaryDir& dir, const Rows& rows, bool inlineStrings) {
    const QString path = dir.filePath(inlineStrings ? "inline.xlsx" : "shared.xlsx");
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes each text as an inline string in its cell
    // rather than in xl/sharedStrings.xml, so both read paths get covered.
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "学生");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& cell = rows[r][c];
            // Any cell that parses as a double is written as a number. "13800138000" becomes a
            // numeric cell this way, while "S001" stays text.
            bool number = false;
            const double value = cell.toDouble(&number);
            // Empty cells are not written at all, so the sheet leaves them out; that is the case
            // the workbook test checks at the end of row 3.
            if (cell.isEmpty())
                continue;
            if (number)
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), value, nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.toUtf8().constData(),
                                       nullptr);
        }
    // A second sheet holding text, so a reader that took more than the first sheet would produce
    // extra rows.
    lxw_worksheet* other = workbook_add_worksheet(book, "其他");
    worksheet_write_string(other, 0, 0, "不读", nullptr);
    // The file only exists on disk after workbook_close.
    workbook_close(book);
    return path;
}

// A workbook put together part by part, as a hand-made or hostile file would be.
QString writeZip(const QTemporaryDir& dir, const QString& name,
                 const QVector<QPair<QString, QByteArray>>& parts) {
    const QString path = dir.filePath(name);
    int error = 0;
    // ZIP_CREATE | ZIP_TRUNCATE makes a new archive or empties an existing one with that name, so
    // each call starts from only the given parts.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [part, bytes] : parts) {
        // libzip reads the bytes at zip_close; the QByteArrays live until then.
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // ZIP_FL_OVERWRITE lets a later part with the same name replace an earlier one instead of
        // failing.
        zip_file_add(zip, part.toUtf8().constData(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(zip);
    return path;
}

// Wraps row elements in the smallest worksheet document. The limit tests zip it up with no
// workbook part, and the reader still finds xl/worksheets/sheet1.xml.
QByteArray sheetXml(const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// Wraps <si> items in a shared-strings document; a cell with t="s" and <v>n</v> refers to item n.
QByteArray sharedStringsXml(const QByteArray& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           items + "</sst>";
}

// The table every reader test must produce: five headings, one full row and a row whose name holds
// a comma and doubled quotes. It ends with three empty cells that the CSV readers must keep.
const Rows kStudentTable{
    {"学生编号", "学生姓名", "在读学校", "联系电话", "备注列"},
    {"S001", "张三", "一中", "13800138000", "x"},
    {"S002", "李四, 小名 \"四儿\"", "", "", ""},
};

// The audit log as "action|target|detail" lines, oldest first.
QStringList auditRows() {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select Action, Target, Detail from tb_AuditLog order by ID"));
    QStringList rows;
    for (query.First(); !query.Eof(); query.Next())
        rows << QStringList{query.AsString("Action"), query.AsString("Target"),
                            query.AsString("Detail")}
                    .join('|');
    return rows;
}

void addName(const QString& table, const QString& name) {
    QVERIFY(InsertName(table, name));
}

QString studentCell(const QString& cardNo, const QString& column) {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select * from vb_Student where StudentCardNo=?"),
             QVariantList{cardNo});
    // Anything other than exactly one match gives "<n rows>", so a duplicate or missing student
    // shows up in the comparison instead of failing inside AsString.
    return query.RecordCount() == 1 ? query.AsString(column)
                                    : QStringLiteral("<%1 rows>").arg(query.RecordCount());
}

int count(const QString& table) {
    AdoQuery query;
    // The table name is concatenated into the SQL, so callers pass fixed table names only.
    GetQuery(query, QStringLiteral("select count(*) as n from ") + table);
    return int(query.AsInteger(QStringLiteral("n")));
}

QStringList reasons(const ImportPreview& preview) {
    QStringList out;
    for (const ImportRow& row : preview.rows)
        out << QStringLiteral("%1:%2").arg(row.line).arg(
            row.action == ImportAction::Add      ? QStringLiteral("add")
            : row.action == ImportAction::Update ? QStringLiteral("update")
                                                 : row.reason);
    return out;
}

ImportPreview studentPreview(const Rows& table, ImportOptions options = {}) {
    // The heading row (table.value(0), empty for an empty table) picks the mapping, as an import
    // window would before the clerk adjusts it.
    return BuildImportPreview(ImportKind::Students, table,
                              GuessImportMapping(ImportKind::Students, table.value(0)), options);
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // The same table, written as CSV in each encoding and with each separator, reads back
    // cell for cell; quotes, separators and line breaks inside quoted cells stay text.
    void readsCsvInEachEncoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Mixes CRLF and a bare LF, a quoted cell holding a comma and "" escapes, and a last row
        // ending in three separators, which must give three empty cells.
        const QString comma = QString::fromUtf8(
            "学生编号,学生姓名,在读学校,联系电话,备注列\r\nS001,张三,一中,13800138000,x\r\n"
            "S002,\"李四, 小名 \"\"四儿\"\"\",,,\n");
        const QString tab = QString::fromUtf8(
            "学生编号\t学生姓名\t在读学校\t联系电话\t备注列\r\nS001\t张三\t一中\t13800138000\tx\r\n"
            "S002\t\"李四, 小名 \"\"四儿\"\"\"\t\t\t\n");
        // Three bytes of UTF-8 byte order mark before the text; the BOM must not leak into the
        // first heading.
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + comma.toUtf8();
        QTest::newRow("UTF-8 without BOM") << comma.toUtf8();
        QTest::newRow("GBK") << toGbk(comma);
        QTest::newRow("GBK, tab separated") << toGbk(tab);
        // chopped(1) drops the final '\n', so the last row ends at end of file.
        QTest::newRow("UTF-8, tab separated, no last line break") << tab.chopped(1).toUtf8();
    }
    void readsCsvInEachEncoding() {
        QFETCH(QByteArray, bytes);
        // Guards against toGbk having failed silently.
        QVERIFY(!bytes.isEmpty());
        QTemporaryDir dir;
        const TableFile table = ReadTableFile(writeFile(dir, "students.csv", bytes));
        QVERIFY2(table.ok(), qPrintable(table.error));
        QCOMPARE(table.rows, kStudentTable);
    }

    void readsTheFirstSheetOfAWorkbook_data() {
        QTest::addColumn<bool>("inlineStrings");
        QTest::newRow("shared strings") << false;
        QTest::newRow("inline strings") << true;
    }
    void readsTheFirstSheetOfAWorkbook() {
        QFETCH(bool, inlineStrings);
        QTemporaryDir dir;
        const TableFile table = ReadTableFile(writeWorkbook(dir, kStudentTable, inlineStrings));
        QVERIFY2(table.ok(), qPrintable(table.error));
        QCOMPARE(table.rows.size(), kStudentTable.size());
        QCOMPARE(table.rows[0], kStudentTable[0]);
        // The phone was written as a numeric cell and must come back as the same digits, not as a
        // float with an exponent or a decimal point.
        QCOMPARE(table.rows[1], kStudentTable[1]); // the number as the workbook stores it
        // Cells the sheet leaves out are empty; trailing ones are simply not there.
        QCOMPARE(table.rows[2].mid(0, 2), kStudentTable[2].mid(0, 2));
    }

    void unreadableFilesSayWhy() {
        QTemporaryDir dir;
        // Three distinct failures: an .xlsx that is not a zip, a path that does not exist, and a
        // CSV whose bytes fail to read.
        QVERIFY(!ReadTableFile(writeFile(dir, "a.xlsx", "not a zip")).ok());
        QVERIFY(!ReadTableFile(dir.filePath("missing.csv")).ok());
        QVERIFY(!ReadTableFile(writeFile(dir, "b.csv", "\x81\x20\xff\xfe")).ok());
    }

    void templateHoldsTheCaptionsAndReadsBack() {
        QTemporaryDir dir;
        for (ImportKind kind : {ImportKind::Students, ImportKind::Products}) {
            const QString path = dir.filePath("template.xlsx");
            // Both kinds share one path, so the second template overwrites the first.
            QVERIFY(WriteImportTemplate(kind, path));
            const TableFile table = ReadXlsxFile(path);
            QVERIFY2(table.ok(), qPrintable(table.error));
            QCOMPARE(table.rows.size(), 1);
            QStringList captions;
            for (const ImportField& field : ImportFields(kind))
                captions << field.caption;
            QCOMPARE(table.rows[0], captions);
            // indexOf(-1) == -1 means no field is left unmapped: every caption in the template
            // maps back to its own field.
            QCOMPARE(GuessImportMapping(kind, table.rows[0]).indexOf(-1), -1);
        }
    }

    void headingsAreMatchedByCaption() {
        // The mapping has one entry per import field, holding the column index or -1. Duplicate
        // headings go to the first one, and surrounding blanks are ignored.
        const QVector<int> mapping = GuessImportMapping(
            ImportKind::Students, {"备注", " 学生姓名 ", "qq/微信", "StudentCardNo", "学生姓名"});
        QCOMPARE(mapping.size(), ImportFields(ImportKind::Students).size());
        QCOMPARE(mapping[5], 1); // 学生姓名: the first column of that heading
        QCOMPARE(mapping[8], 2); // QQ / 微信, blanks and letter case aside
        QCOMPARE(mapping[4], 3); // 学生编号 by the stored column's name
        // Field 0 finds no column among these headings even though a "备注" column is present.
        QCOMPARE(mapping[0], -1);
    }

    // Every row gets its action or reason; nothing is written by the preview.
    void previewSortsEveryRow() {
        // TestAppFolder gives each test its own data folder, so rows inserted here do not leak
        // into other tests.
        TestAppFolder app;
        addName(NameTables::School, "一中");
        ExecSql(QStringLiteral("insert into tb_Student(StudentCardNo, StudentName) "
                               "values('S100', '老生')"));
        // One row per case: a good row, a missing number, a missing name, two numbers that differ
        // only in letter case, a fully empty row, a school and study time not in the lists, a
        // lower-case form of a stored number, and a name holding a NUL character.
        const Rows table{{"学生编号", "学生姓名", "在读学校", "学习时间"},
                         {"S001", "张三", "一中", ""},
                         {"", "无编号", "", ""},
                         {"S003", "", "", ""},
                         {"S004", "重甲", "", ""},
                         {"s004", "重乙", "", ""},
                         {"", "", "", ""},
                         {"S005", "王五", "二中", "夜班"},
                         {"s100", "老生改", "一中", ""},
                         {"S006", QString("赵") + QChar(0) + "六", "", ""}};
        // Default options refuse both updates and names missing from the lists.
        const ImportPreview refused = studentPreview(table);
        QCOMPARE(
            reasons(refused),
            QStringList(
                {"2:add", "3:缺少学生编号", "4:缺少学生姓名", "5:文件中重复的学生编号（第 6 行）",
                 "6:文件中重复的学生编号（第 5 行）", "8:在读学校「二中」不在列表中",
                 "9:学生编号已存在",
                 QString("10:学生姓名：") + UnstorableCharacter(QString("赵") + QChar(0) + "六")}));
        QVERIFY(refused.missingNames.isEmpty());

        // The first option allows updating stored records and the second allows adding missing
        // list names. With both, row 8 becomes an add and row 9 an update, and the names to add
        // are collected per list.
        const ImportPreview accepting = studentPreview(table, {true, true});
        QCOMPARE(reasons(accepting)[5], QString("8:add"));
        QCOMPARE(reasons(accepting)[6], QString("9:update"));
        QCOMPARE(accepting.missingNames.value(NameTables::School), QStringList{"二中"});
        QCOMPARE(accepting.missingNames.value(NameTables::StudyTime), QStringList{"夜班"});
        // Counts are unchanged: building a preview writes nothing, not even the names it would
        // add.
        QCOMPARE(count("tb_Student"), 1);
        QCOMPARE(count("tb_School"), 1);
    }

    void commitWritesAcceptedRowsAndNamesTogether() {
        TestAppFolder app;
        addName(NameTables::School, "一中");
        ExecSql(QStringLiteral("insert into tb_Student(StudentCardNo, StudentName, Phone, Addr) "
                               "values('S100', '老生', '111', '老地址')"));
        const Rows table{{"学生编号", "学生姓名", "在读学校", "联系电话"},
                         {"S001", "张三", "一中", "13800138000"},
                         {"S002", "李四", "二中", ""},
                         {"s100", "老生改", "一中", "222"},
                         {"", "无编号", "", ""}};
        // Committing this preview gives 2 adds (S001, S002), 1 update (s100 onto S100), 1 refusal
        // (the row without a number) and 1 new school name.
        const ImportPreview preview = studentPreview(table, {true, true});
        const QStringList logBefore = auditRows();
        const ImportResult result = CommitImport(preview);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(ImportSummary(result.added, result.updated, result.refused),
                 QString("新增 2 条，更新 1 条，拒绝 1 条"));
        QCOMPARE(result.namesAdded, 1);
        // The list names the import added are named in a row of their own.
        QCOMPARE(auditRows().mid(logBefore.size()),
                 (QStringList{"基础数据变更|tb_Student 导入 新增列表名称|在读学校（tb_School）：二中",
                              "基础数据变更|tb_Student 导入|新增 2 条，更新 1 条，拒绝 1 条"}));
        QCOMPARE(studentCell("S001", "SchoolName"), QString("一中"));
        QCOMPARE(studentCell("S001", "Phone"), QString("13800138000"));
        QCOMPARE(studentCell("S002", "SchoolName"), QString("二中"));
        QCOMPARE(studentCell("S002", "MajorName"), QString());
        // An update writes the mapped columns only: the address stays.
        QCOMPARE(studentCell("S100", "StudentName"), QString("老生改"));
        QCOMPARE(studentCell("S100", "Phone"), QString("222"));
        QCOMPARE(studentCell("S100", "Addr"), QString("老地址"));
        // The key matched case-insensitively, but the stored spelling is kept.
        QCOMPARE(studentCell("S100", "StudentCardNo"), QString("S100")); // as stored

        // The refused rows go to a file that reads back with the reason beside each.
        QTemporaryDir dir;
        const QString path = dir.filePath("refused.csv");
        // RefusedRowsTable keeps the file's heading row, adds a reason column, and copies only the
        // refused rows, with the reason beside each.
        QVERIFY(WriteCsvFile(path, RefusedRowsTable(preview, table)));
        const TableFile again = ReadTableFile(path);
        QCOMPARE(again.rows, Rows({{"学生编号", "学生姓名", "在读学校", "联系电话", "拒绝原因"},
                                   {"", "无编号", "", "", "缺少学生编号"}}));
    }

    // Student numbers and codes in full-width form are stored half-width: a full-width number
    // updates the student stored half-width, and two spellings of one number in the file are
    // one number twice.
    void fullWidthKeysAreStoredHalfWidth() {
        TestAppFolder app;
        ExecSql(QStringLiteral("insert into tb_Student(StudentCardNo, StudentName) "
                               "values('S100', '老生')"));
        const Rows students{{"学生编号", "学生姓名"},
                            {"Ｓ１０８", "张三"},
                            {"ｓ１００", "老生改"},
                            {"S20", "李四"},
                            {"Ｓ２０", "李四重"}};
        // Full-width letters and digits fold to half-width before matching. So Ｓ１０８ adds S108,
        // ｓ１００ updates S100, and S20 and Ｓ２０ are the same number twice.
        const ImportPreview preview = studentPreview(students, {true, false});
        QCOMPARE(reasons(preview),
                 (QStringList{"2:add", "3:update", "4:文件中重复的学生编号（第 5 行）",
                              "5:文件中重复的学生编号（第 4 行）"}));
        QVERIFY(CommitImport(preview).ok);
        QCOMPARE(studentCell("S108", "StudentName"), QString("张三"));
        QCOMPARE(studentCell("S100", "StudentName"), QString("老生改"));
        QCOMPARE(studentCell("S100", "StudentCardNo"), QString("S100"));

        // Product codes fold the same way, full-width hyphen included.
        const Rows products{{"助记码", "课程项目", "单价"}, {"ＹＹ－１", "英语", "600"}};
        const ImportPreview items =
            BuildImportPreview(ImportKind::Products, products,
                               GuessImportMapping(ImportKind::Products, products[0]), {});
        QVERIFY(CommitImport(items).ok);
        QCOMPARE(GetFirstColumnList("select Code from tb_Product")->value(0), QString("YY-1"));
    }

    // A record stored by another desk after the preview stops the whole import: no name, no
    // row is written.
    void changedSincePreviewWritesNothing() {
        TestAppFolder app;
        const Rows table{
            {"学生编号", "学生姓名", "在读学校"}, {"S001", "张三", "新校"}, {"S002", "李四", ""}};
        // Adding missing names is allowed, so the preview plans to add the school 新校 as well as
        // both students.
        const ImportPreview preview = studentPreview(table, {false, true});
        QCOMPARE(preview.count(ImportAction::Add), 2);
        // Another desk stores S002 between preview and commit.
        ExecSql(QStringLiteral("insert into tb_Student(StudentCardNo, StudentName) "
                               "values('S002', '别人')"));
        const QStringList logBefore = auditRows();
        const ImportResult result = CommitImport(preview);
        // The commit fails as a whole. The audit log, the school list and tb_Student (holding only
        // the other desk's row) are all unchanged.
        QVERIFY(!result.ok);
        QCOMPARE(auditRows(), logBefore);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(count("tb_Student"), 1);
        QCOMPARE(count("tb_School"), 0);
    }

    void productsByNameWithCheckedPrices() {
        TestAppFolder app;
        // The arguments fill code, name, unit, price and note, the order that
        // row.mid(ProductColumns::Code) reads back below.
        QVERIFY(InsertProduct("YW", "语文", "期", "100", "旧备注"));
        const Rows table{{"课程项目", "单价", "单位", "助记码"},
                         {"数学", "120.5", "期", "SX"},
                         {"英语", "12,5", "", ""},
                         {"物理", "", "", ""},
                         {"语文", "150", "学期", "YW"}};
        const QVector<int> mapping = GuessImportMapping(ImportKind::Products, table[0]);
        const ImportPreview preview =
            BuildImportPreview(ImportKind::Products, table, mapping, {true, false});
        // Products match by name, not code. "12,5" is not taken as a number and an empty price is
        // refused for a new item. 语文 already exists and becomes an update.
        QCOMPARE(reasons(preview), QStringList({"2:add", "3:单价不是数字：12,5",
                                                "4:单价不是数字：（空）", "5:update"}));
        const ImportResult result = CommitImport(preview);
        QVERIFY2(result.ok, qPrintable(result.error));
        const QVector<QStringList> rows = LoadProductRows();
        // Only 数学 and the updated 语文 are stored. The update writes code, unit and price but keeps
        // the stored note 旧备注.
        QCOMPARE(rows.size(), 2);
        for (const QStringList& row : rows) {
            if (row[ProductColumns::Name] == "数学")
                QCOMPARE(row[ProductColumns::Price], QString("120.5"));
            else
                QCOMPARE(row.mid(ProductColumns::Code),
                         QStringList({"YW", "语文", "学期", "150", "旧备注"}));
        }
        // Without a price column a new item has no price to store.
        const ImportPreview noPrice = BuildImportPreview(
            ImportKind::Products, {{"课程项目"}, {"化学"}, {"数学"}},
            GuessImportMapping(ImportKind::Products, {"课程项目"}), {true, false});
        // 化学 is new and has no price to store, so it is refused. 数学 was added above, so it is an
        // update that needs no price.
        QCOMPARE(reasons(noPrice), QStringList({"2:缺少单价", "3:update"}));
    }
    // Files that would build far more than they hold are refused before they take the memory,
    // naming the limit and the row where it was reached.
    void filesBeyondTheLimitsAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // One heading line plus TableLimits::Rows data lines makes Rows + 1 lines, one past the
        // limit.
        QByteArray manyRows("学生编号\n");
        for (int i = 0; i < TableLimits::Rows; ++i)
            manyRows += "S\n";
        QTest::newRow("CSV of a million columns")
            << "wide.csv" << "学生编号" + QByteArray(1000000, ',') + "\r\nS1\r\n"
            << "第 1 行超过 1024 列的上限（第 1025 列）。";
        QTest::newRow("CSV of too many rows")
            << "long.csv" << manyRows << "文件超过 100000 行的上限（第 100001 行）。";
        // One byte over the file size limit, refused before anything is parsed.
        QTest::newRow("CSV larger than the file limit")
            << "big.csv" << QByteArray(TableLimits::FileBytes + 1, 'a') << "文件超过 16 MB 的上限。";
    }
    void filesBeyondTheLimitsAreRefused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const TableFile table = ReadTableFile(writeFile(dir, name, bytes));
        QCOMPARE(table.error, error);
        // On any error no rows are returned, not even the part read before the limit.
        QVERIFY(table.rows.isEmpty());
    }

    // A cell at the sheet's last column costs one cell when it is empty (formatting only) and
    // is refused as beyond the column limit when it holds a value; a shared-strings part that
    // unpacks beyond the limit is refused unread, and strings used again and again count as
    // often as the sheet uses them.
    void workbooksBeyondTheLimitsAreRefused() {
        QTemporaryDir dir;
        QByteArray formatted;
        // Each of 2000 rows has a text cell in A and an empty, styled cell in XFD, the sheet's
        // last column (16384).
        for (int r = 1; r <= 2000; ++r)
            formatted += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>S%1</t>"
                                        "</is></c><c r=\"XFD%1\" s=\"0\"/></row>")
                             .arg(r)
                             .toUtf8();
        const TableFile sparse = ReadXlsxFile(
            writeZip(dir, "formatted.xlsx", {{"xl/worksheets/sheet1.xml", sheetXml(formatted)}}));
        QVERIFY2(sparse.ok(), qPrintable(sparse.error));
        // Empty trailing cells are dropped, so each row reads back as its single text cell, and
        // the empty XFD cells cost nothing.
        QCOMPARE(sparse.rows.size(), 2000);
        QCOMPARE(sparse.rows[1999], QStringList{"S2000"});

        const QString path = dir.filePath("xfd.xlsx");
        lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        worksheet_write_string(sheet, 0, 0, "学生编号", nullptr);
        for (lxw_row_t r = 1; r < 3000; ++r)
            worksheet_write_string(sheet, r, 16383, "x", nullptr);
        workbook_close(book);
        QCOMPARE(ReadXlsxFile(path).error, QString("第 2 行超过 1024 列的上限（第 16384 列）。"));

        // 20000 items of 1000 'a' each come to roughly 20 MB unpacked but compress to under 1 MiB.
        // The next check asserts that size, so the file is small on disk yet over the unpacked
        // limit.
        const QByteArray item = "<si><t>" + QByteArray(1000, 'a') + "</t></si>";
        const QString bomb =
            writeZip(dir, "bomb.xlsx",
                     {{"xl/sharedStrings.xml", sharedStringsXml(item.repeated(20000))},
                      {"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\">"
                                                            "<v>0</v></c></row>")}});
        QVERIFY(QFileInfo(bomb).size() < 1 << 20);
        QCOMPARE(ReadXlsxFile(bomb).error,
                 QString("工作簿中的 xl/sharedStrings.xml 解压后超过 16 MB 的上限。"));

        QByteArray reused;
        // 20000 rows each use the same 1000-character string. 16777 rows make 16,777,000
        // characters, within the 16,777,216 limit, and row 16778 reaches 16,778,000, past it.
        for (int r = 1; r <= 20000; ++r)
            reused += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>0</v></c></row>")
                          .arg(r)
                          .toUtf8();
        const TableFile many = ReadXlsxFile(
            writeZip(dir, "reused.xlsx", {{"xl/sharedStrings.xml", sharedStringsXml(item)},
                                          {"xl/worksheets/sheet1.xml", sheetXml(reused)}}));
        QCOMPARE(many.error, QString("文件的文字超过 16777216 个字符的上限（第 16778 行）。"));
        QVERIFY(many.rows.isEmpty());
    }

    // A quote opened and never closed would swallow every later row into one cell.
    void anUnclosedQuoteRefusesTheFile() {
        QTemporaryDir dir;
        QByteArray bytes("学生编号,学生姓名\r\nS001,张三\r\nS002,\"李四\r\n");
        for (int i = 4; i < 1000; ++i)
            bytes += QStringLiteral("S%1,学生%1\r\n").arg(i).toUtf8();
        const TableFile table = ReadTableFile(writeFile(dir, "quote.csv", bytes));
        QVERIFY(table.error.startsWith("第 3 行的引号（\"）没有闭合"));
        QVERIFY(table.rows.isEmpty());
    }

    // GBK bytes that also happen to be valid UTF-8 read as GBK; the other reading stays
    // available to the clerk.
    void gbkThatIsAlsoUtf8ReadsAsGbk() {
        QTemporaryDir dir;
        const QByteArray gbk = toGbk("StudentCardNo,StudentName\r\nS1,石伟\r\nS2,毛平\r\nS3,钱强\r\n");
        // Converting to UTF-8 text and back gives the same bytes, so these GBK bytes are also
        // valid UTF-8 and the reader has two readings to choose from.
        QVERIFY(QString::fromUtf8(gbk).toUtf8() == gbk); // valid UTF-8 as well
        const QString path = writeFile(dir, "gbk.csv", gbk);
        const TableFile table = ReadTableFile(path);
        QVERIFY2(table.ok(), qPrintable(table.error));
        QCOMPARE(table.encoding, QString("GBK"));
        // The reader chose GBK and records that the UTF-8 reading also works, so the clerk can
        // switch.
        QVERIFY(table.otherEncodingReadable);
        QCOMPARE(table.rows.value(1), (QStringList{"S1", "石伟"}));
        QCOMPARE(table.rows.value(3), (QStringList{"S3", "钱强"}));
        const TableFile asUtf8 = ReadTableFile(path, "UTF-8");
        QCOMPARE(asUtf8.encoding, QString("UTF-8"));
        QCOMPARE(asUtf8.rows.value(1).value(1), QString::fromUtf8(gbk.split('\n')[1].split(',')[1].trimmed()));

        // An ordinary UTF-8 file is still reported and read as UTF-8.
        const TableFile utf8 = ReadTableFile(writeFile(dir, "utf8.csv", "学生编号,学生姓名\nS1,张三\n"));
        QCOMPARE(utf8.encoding, QString("UTF-8"));
        QCOMPARE(utf8.rows.value(1), (QStringList{"S1", "张三"}));
    }

    // Cells whose number format is a date come in as yyyy-MM-dd; other numbers as stored.
    void dateCellsComeInAsDates() {
        QTemporaryDir dir;
        const QString path = dir.filePath("dates.xlsx");
        lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        lxw_format* custom = workbook_add_format(book);
        // A custom format with quoted literal text around the date parts still counts as a date
        // format.
        format_set_num_format(custom, "yyyy\"年\"m\"月\"d\"日\"");
        lxw_format* builtIn = workbook_add_format(book);
        // Built-in number format 14 is one of the spreadsheet standard's predefined date formats.
        format_set_num_format_index(builtIn, 14);
        lxw_format* money = workbook_add_format(book);
        // A number format with a colour and decimals but no date parts.
        format_set_num_format(money, "[Red]0.00");
        lxw_datetime date{2024, 9, 1, 0, 0, 0};
        lxw_datetime withTime{2020, 6, 25, 11, 48, 0};
        worksheet_write_string(sheet, 0, 0, "入学日期", nullptr);
        worksheet_write_datetime(sheet, 1, 0, &date, custom);
        worksheet_write_datetime(sheet, 2, 0, &withTime, builtIn);
        worksheet_write_number(sheet, 3, 0, 45536, money);
        worksheet_write_number(sheet, 4, 0, 45536, nullptr);
        workbook_close(book);
        const TableFile table = ReadXlsxFile(path);
        QVERIFY2(table.ok(), qPrintable(table.error));
        // The time of day in the second date is dropped, and the number with the money format and
        // the one with no format both come back as the stored serial number.
        QCOMPARE(table.rows, (Rows{{"入学日期"}, {"2024-09-01"}, {"2020-06-25"}, {"45536"}, {"45536"}}));
    }

    // A row is refused, with its reason, for a value longer than the box takes and for a
    // phone, QQ or ID card a spreadsheet turned into a number.
    void tooLongValuesAndSpreadsheetNumbersRefuseTheirRow() {
        TestAppFolder app;
        QTemporaryDir dir;
        QByteArray bytes("学生编号,学生姓名,联系电话,QQ/微信,身份证号\r\n");
        bytes += "S1," + QString(255, QChar(0x5F20)).toUtf8() + ",13800138000,123456,11010120000101123X\r\n";
        bytes += "S2," + QString(256, QChar(0x5F20)).toUtf8() + ",,,\r\n";
        // A 10485760-character cell keeps the file under the file size limit, so reading succeeds
        // and the preview refuses the row with the full length in its reason.
        bytes += "S3," + QByteArray(10 << 20, 'a') + ",,,\r\n";
        bytes += "S4,张四,1088886666,,\r\n";
        bytes += "S5,张五,010-88886666,1.23457E+10,\r\n";
        bytes += "S6,张六,88886666,,1.10101200001011E+017\r\n";
        const TableFile table = ReadTableFile(writeFile(dir, "long.csv", bytes));
        QVERIFY2(table.ok(), qPrintable(table.error));
        // Default options; every row here is new, so only the checks on values decide.
        const ImportPreview preview = studentPreview(table.rows);
        QCOMPARE(reasons(preview),
                 (QStringList{"2:add", "3:学生姓名超过 255 个字符（256 个）",
                              "4:学生姓名超过 255 个字符（10485760 个）",
                              "5:联系电话被表格软件改成了数字（1088886666）：请将该列设为文本后重新导出",
                              "6:QQ / 微信被表格软件改成了数字（1.23457E+10）：请将该列设为文本后重新导出",
                              "7:身份证号被表格软件改成了数字（1.10101200001011E+017）：请将该列设为文本后重新导出"}));

        // A workbook keeping an ID card as a number shows it with an exponent.
        const QString book = writeWorkbook(dir, {{"学生编号", "学生姓名", "身份证号"},
                                                 {"S7", "张七", "110101200001011234"}}, false);
        const TableFile workbook = ReadTableFile(book);
        QVERIFY(reasons(studentPreview(workbook.rows)).value(0).endsWith("请将该列设为文本后重新导出"));
    }

    // On update an empty cell keeps the stored value unless the clerk says empty cells clear;
    // the student number keeps its stored letter case.
    void updateWritesOnlyFilledCells() {
        TestAppFolder app;
        ExecSql(QStringLiteral("insert into tb_Student(StudentCardNo, StudentName, Phone, Addr) "
                               "values('EXIST01', '老生', '139', '老地址')"));
        QTemporaryDir dir;
        const TableFile table = ReadTableFile(writeFile(
            dir, "update.csv", "学生编号,学生姓名,联系电话,现在住址\r\nexist01,新名,,新地址\r\n"));
        // With updates allowed, the empty phone keeps the stored 139 while the name and address
        // are replaced.
        QVERIFY(CommitImport(studentPreview(table.rows, {true, false})).ok);
        QCOMPARE(studentCell("EXIST01", "StudentCardNo"), QString("EXIST01"));
        QCOMPARE(studentCell("EXIST01", "StudentName"), QString("新名"));
        QCOMPARE(studentCell("EXIST01", "Phone"), QString("139"));
        QCOMPARE(studentCell("EXIST01", "Addr"), QString("新地址"));

        // A third option set to true makes empty cells clear the stored value, so the phone
        // becomes empty; the stored key spelling still stays.
        QVERIFY(CommitImport(studentPreview(table.rows, {true, false, true})).ok);
        QCOMPARE(studentCell("EXIST01", "Phone"), QString());
        QCOMPARE(studentCell("EXIST01", "StudentCardNo"), QString("EXIST01"));
    }
};

QTEST_MAIN(TestImport)
#include "tst_import.moc"
