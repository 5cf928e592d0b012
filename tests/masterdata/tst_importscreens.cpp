/*
 * Drives the import dialog from the student and product screens, from the file prompt to the
 * written records. Each test writes a workbook or a GBK text file into a temporary folder and
 * queues its path in DialogRecorder, so the screen's open prompt returns it. It then clicks
 * btnImport and inspects the TfrmImport child under the screen. Preview checks read the sgPreview
 * model: column 1 holds each row's outcome and column 2 its reason. Confirmation answers are
 * queued in the order the dialog asks for them, and table counts show whether anything reached the
 * database.
 */
#include "MasterDataTestSupport.h"
#include "TestSupport.h"
#include "masterdata/TableFile.h"
#include "masterdata/ui/TfrmImport.h"
#include "masterdata/ui/TfrmProduct.h"
#include "masterdata/ui/TfrmStudent.h"
#include "storage/ADOHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <iconv.h>
#include <xlsxwriter.h>

namespace {

// Writes the rows into one worksheet with libxlsxwriter, so rows[0] becomes the header row. Empty
// strings are skipped, which leaves those cells absent instead of holding empty text. The path is
// returned so the call can sit inside a declaration.
QString writeWorkbook(const QString& path, const QVector<QStringList>& rows) {
    // encodeName turns the path into the file system's byte form, so file names with Chinese
    // characters open correctly.
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                       rows[r][c].toUtf8().constData(), nullptr);
    // The file is only written to disk here, and closing also frees book, so nothing may touch
    // book or sheet afterwards.
    workbook_close(book);
    return path;
}

// Produces GBK bytes so tests can build files in that encoding from ordinary string literals.
QByteArray toGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // GBK never needs more bytes than UTF-8 for the same text (for example "钢琴" is 6 UTF-8 bytes
    // and 4 GBK bytes), so twice the input plus slack is always enough room.
    QByteArray out(utf8.size() * 2 + 8, Qt::Uninitialized);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = size_t(utf8.size());
    char* to = out.data();
    size_t outLeft = size_t(out.size());
    iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    // iconv moves to past the last byte it wrote, so this difference is the converted length, and
    // the buffer is cut to it.
    out.truncate(to - out.data());
    return out;
}

// Counts rows through the shared query helper. The table name is concatenated into the SQL, so
// only the fixed table names used in these tests are passed in.
int count(const QString& table) {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select count(*) as n from ") + table);
    return int(query.AsInteger(QStringLiteral("n")));
}

// Returns the displayed text of one preview column, one entry per data row. The student workbook
// below has six file rows including the header, so it yields five entries.
QStringList previewColumn(const TfrmImport* dialog, int column) {
    const auto* model = dialog->findChild<QTableView*>("sgPreview")->model();
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r)
        values << model->index(r, column).data().toString();
    return values;
}

// With RECEIPT_SCREENSHOTS set to a folder, the window is saved there as a picture to look at.
void shoot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("RECEIPT_SCREENSHOTS");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The dialog is searched for among the screen's children, so this is null when the screen refused
// the file before opening one. The fixed size keeps screenshots comparable.
TfrmImport* openedImport(QWidget* screen) {
    auto* dialog = screen->findChild<TfrmImport*>();
    if (dialog)
        dialog->resize(1100, 620);
    return dialog;
}

} // namespace

class TestImportScreens : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test in the class, so no test reaches the database without the test
    // server.
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // From the student screen: a workbook is previewed, updates wait for the tick, missing
    // school names wait for the offer, and the confirmed import fills the grid.
    void studentWorkbookThroughThePreview() {
        TestAppFolder app;
        // Seeding 一中 means only the 三中 row names a school missing from the list.
        QVERIFY(ExecSql("insert into tb_School(Name) values ('一中')"));
        // This existing S100 makes the third data row an update candidate instead of a new record.
        QVERIFY(
            ExecSql("insert into tb_Student(StudentCardNo, StudentName) values ('S100','老生')"));
        QTemporaryDir dir;
        const QString path = writeWorkbook(dir.filePath("学生.xlsx"),
                                           {{"学生编号", "学生姓名", "在读学校", "联系电话"},
                                            {"S001", "张三", "一中", "13800138000"},
                                            {"S002", "李四", "三中", ""},
                                            {"S100", "老生改名", "一中", ""},
                                            {"", "无编号", "", ""},
                                            {"S001", "重复", "", ""}});
        FakeScreenHost host;
        TfrmStudent screen;
        screen.resize(1280, 700);
        screen.show();
        shoot(&screen, "student-screen");
        DialogRecorder dialogs;
        dialogs.fileAnswers << path;
        screen.findChild<QPushButton*>("btnImport")->click();
        TfrmImport* dialog = openedImport(&screen);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        shoot(dialog, "import-students-opened");
        // With both boxes unticked, every row is refused. The two S001 rows stay refused in both
        // states.
        QCOMPARE(previewColumn(dialog, 1), QStringList({"拒绝", "拒绝", "拒绝", "拒绝", "拒绝"}));
        QCOMPARE(previewColumn(dialog, 2)[1], QString("在读学校「三中」不在列表中"));
        QCOMPARE(previewColumn(dialog, 2)[2], QString("学生编号已存在"));
        QCOMPARE(previewColumn(dialog, 2)[3], QString("缺少学生编号"));
        QVERIFY(dialog->findChild<QLabel*>("lblSummary")->text().contains("不在列表中"));

        // Ticking the boxes rebuilds the preview at once, with no button press and no database
        // write.
        dialog->findChild<QCheckBox*>("chkUpdateExisting")->setChecked(true);
        dialog->findChild<QCheckBox*>("chkAddMissingNames")->setChecked(true);
        // Row two becomes an addition only because its missing school may now be added, and row
        // three becomes an update of S100.
        QCOMPARE(previewColumn(dialog, 1), QStringList({"拒绝", "新增", "更新", "拒绝", "拒绝"}));
        QCOMPARE(dialog->findChild<QLabel*>("lblSummary")->text(),
                 QString("新增 1 条，更新 1 条，拒绝 3 条；将添加到列表的名称 在读学校：三中"));
        shoot(dialog, "import-students-preview");
        // Only the seeded S100 exists: building the preview wrote nothing.
        QCOMPARE(count("tb_Student"), 1); // nothing written yet

        // The answers are consumed in order: the first accepts the import, the second declines
        // saving the refused rows.
        dialogs.confirmAnswers << true << false; // import; do not save the refused rows
        dialog->findChild<QPushButton*>("btnImport")->click();
        QVERIFY(dialogs.messages.size() >= 1);
        QCOMPARE(dialogs.lastText(),
                 QString("导入完成：新增 1 条，更新 1 条，拒绝 3 条；添加列表名称 1 个"));
        // Two rows are expected: S100 updated in place plus the new S002.
        QCOMPARE(count("tb_Student"), 2);
        // The screen's own list is reloaded after the import, so its total matches the table.
        QCOMPARE(screen.findChild<QGroupBox*>("grpList")->title(), QString("记录总数: 2"));
    }

    // A GBK CSV whose name column carries another heading: the user points the field at it.
    void productCsvWithCorrectedMapping() {
        TestAppFolder app;
        QTemporaryDir dir;
        const QString path = dir.filePath("课程.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Tab-separated, with the name under 名称 rather than the heading the product field expects.
        // The second row has a non-numeric price and an empty unit.
        file.write(toGbk("名称\t单价\t单位\n钢琴\t200\t课时\n美术\t一百\t\n"));
        file.close();
        FakeScreenHost host;
        TfrmProduct screen;
        screen.resize(1280, 700);
        screen.show();
        DialogRecorder dialogs;
        dialogs.fileAnswers << path;
        screen.findChild<QPushButton*>("btnImport")->click();
        TfrmImport* dialog = openedImport(&screen);
        QVERIFY(dialog);
        // Both rows are refused for the same reason, the unmapped heading, before any value is
        // checked.
        QCOMPARE(previewColumn(dialog, 2),
                 QStringList({"文件中没有「课程项目」列", "文件中没有「课程项目」列"}));
        QCOMPARE(dialog->findChild<QLabel*>("lblEncoding")->text(), QString("编码: GBK"));
        QVERIFY(!dialog->findChild<QComboBox*>("cbEncoding")->isVisible()); // no UTF-8 reading
        // With both rows refused, the import button is disabled.
        QVERIFY(!dialog->findChild<QPushButton*>("btnImport")->isEnabled());
        dialog->findChild<QComboBox*>("cbMapping1")->setCurrentIndex(1); // 第 1 列: 名称
        // An empty reason marks an accepted row. Once the mapping is fixed, only the non-numeric
        // price still refuses the second row.
        QCOMPARE(previewColumn(dialog, 2), QStringList({"", "单价不是数字：一百"}));
        shoot(dialog, "import-products-preview");

        // Confirms the import and then agrees to save the refused rows, and the next file answer
        // supplies where they go.
        dialogs.confirmAnswers << true << true;
        dialogs.fileAnswers << dir.filePath("refused.csv");
        dialog->findChild<QPushButton*>("btnImport")->click();
        QCOMPARE(count("tb_Product"), 1);
        const TableFile refused = ReadTableFile(dir.filePath("refused.csv"));
        // Two rows: the header plus the one refused row.
        QCOMPARE(refused.rows.size(), 2);
        // The refused file repeats the source cells and appends the reason as a further column.
        QCOMPARE(refused.rows[1], QStringList({"美术", "一百", "", "单价不是数字：一百"}));
    }

    // A record stored elsewhere after the preview: an error, the window stays, nothing written.
    void failedImportWritesNothingAndStays() {
        TestAppFolder app;
        QTemporaryDir dir;
        const QString path = writeWorkbook(dir.filePath("s.xlsx"),
                                           {{"学生编号", "学生姓名"}, {"S1", "甲"}, {"S2", "乙"}});
        FakeScreenHost host;
        TfrmStudent screen;
        screen.show();
        DialogRecorder dialogs;
        dialogs.fileAnswers << path;
        screen.findChild<QPushButton*>("btnImport")->click();
        TfrmImport* dialog = openedImport(&screen);
        QVERIFY(dialog);
        // Storing S2 after the preview makes the preview stale, so the import meets a conflict the
        // preview did not show.
        QVERIFY(ExecSql("insert into tb_Student(StudentCardNo, StudentName) values ('S2','别人')"));
        dialog->findChild<QPushButton*>("btnImport")->click();
        QCOMPARE(dialogs.messages.last().caption, QString("错误"));
        QVERIFY(dialogs.lastText().startsWith("导入失败，没有写入任何记录"));
        // Only the S2 inserted above remains, so S1 was not written either: a failed import writes
        // nothing at all.
        QCOMPARE(count("tb_Student"), 1);
        QVERIFY(dialog->isVisible());
        // After the failure the preview is rebuilt from the database and now refuses the S2 row.
        QCOMPARE(previewColumn(dialog, 2)[1], QString("学生编号已存在")); // shown afresh
    }

    void templateIsWrittenWhereChosen() {
        TestAppFolder app;
        QTemporaryDir dir;
        FakeScreenHost host;
        TfrmStudent screen;
        DialogRecorder dialogs;
        // Here the queued answer serves the save prompt that picks the template's location.
        dialogs.fileAnswers << dir.filePath("模板.xlsx");
        screen.findChild<QPushButton*>("btnExportTemplate")->click();
        const TableFile table = ReadTableFile(dir.filePath("模板.xlsx"));
        QVERIFY2(table.ok(), qPrintable(table.error));
        // value() returns an empty string for a missing row or column, so a short header fails the
        // comparison instead of crashing.
        QCOMPARE(table.rows.value(0).value(4), QString("学生编号"));
        QCOMPARE(dialogs.messages.last().caption, QString("完成"));
    }

    void unreadableFileIsRefusedBeforeAnyWindow() {
        TestAppFolder app;
        QTemporaryDir dir;
        const QString path = dir.filePath("x.xlsx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Text under an .xlsx name cannot be read as a workbook.
        file.write("plain text");
        file.close();
        FakeScreenHost host;
        TfrmProduct screen;
        DialogRecorder dialogs;
        dialogs.fileAnswers << path;
        screen.findChild<QPushButton*>("btnImport")->click();
        // The refusal comes before the dialog is created, with exactly one message.
        QVERIFY(!screen.findChild<TfrmImport*>());
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().startsWith("无法读取文件"));
    }
    // A GBK CSV that also reads as UTF-8: the window says which encoding it chose and the clerk
    // switches it; an update keeps a stored phone for an empty cell until 空单元格清空原值 is
    // ticked.
    void encodingIsShownAndSwitchedAndEmptyCellsKeepValues() {
        TestAppFolder app;
        // The stored phone 139 is what an empty cell must leave alone later.
        QVERIFY(ExecSql("insert into tb_Student(StudentCardNo, StudentName, Phone) "
                        "values ('EXIST01','旧名','139')"));
        QTemporaryDir dir;
        const QString path = dir.filePath("学生.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // English headings, CRLF line ends and a lower-case exist01. The update count of one later
        // shows that it matches EXIST01.
        file.write(toGbk("StudentCardNo,StudentName,Phone\r\nS1,石伟,\r\nexist01,毛平,\r\n"));
        file.close();
        FakeScreenHost host;
        TfrmStudent screen;
        screen.show();
        DialogRecorder dialogs;
        dialogs.fileAnswers << path;
        screen.findChild<QPushButton*>("btnImport")->click();
        TfrmImport* dialog = openedImport(&screen);
        QVERIFY(dialog);
        auto* encoding = dialog->findChild<QComboBox*>("cbEncoding");
        QVERIFY(encoding->isVisible());
        QCOMPARE(encoding->currentText(), QString("GBK"));
        // The preview's name column shows correctly decoded names while GBK is chosen.
        QCOMPARE(previewColumn(dialog, 3 + 5), QStringList({"石伟", "毛平"}));

        encoding->setFocus();
        QTest::keyClick(encoding, Qt::Key_Up); // UTF-8
        QCOMPARE(encoding->currentText(), QString("UTF-8"));
        // The same bytes read as UTF-8 no longer give the name, so the preview really follows the
        // choice.
        QVERIFY(previewColumn(dialog, 3 + 5)[0] != QString("石伟"));
        QTest::keyClick(encoding, Qt::Key_Down); // back to GBK
        QCOMPARE(previewColumn(dialog, 3 + 5), QStringList({"石伟", "毛平"}));

        auto* clear = dialog->findChild<QCheckBox*>("chkEmptyCellsClear");
        // Clearing with empty cells only matters for updates, so the box stays disabled until
        // updating is ticked.
        QVERIFY(!clear->isEnabled());
        auto* update = dialog->findChild<QCheckBox*>("chkUpdateExisting");
        // A click at the left edge hits the box's indicator, so the toggle goes through real mouse
        // input.
        QTest::mouseClick(update, Qt::LeftButton, {}, QPoint(8, update->height() / 2));
        QVERIFY(clear->isEnabled());
        shoot(dialog, "import-encoding");
        // There are no refused rows, so one confirmation is enough and no save prompt follows.
        dialogs.confirmAnswers << true;
        dialog->findChild<QPushButton*>("btnImport")->click();
        // With no list names added, the summary ends after the refused count.
        QCOMPARE(dialogs.lastText(), QString("导入完成：新增 1 条，更新 1 条，拒绝 0 条"));
        AdoQuery query;
        // The smallest ID is the seeded record. Its name is replaced, while its card number keeps
        // the stored case and the empty phone cell leaves 139.
        GetQuery(query, "select StudentCardNo, StudentName, Phone from tb_Student where ID = "
                        "(select min(ID) from tb_Student)");
        QCOMPARE(query.AsString("StudentCardNo"), QString("EXIST01"));
        QCOMPARE(query.AsString("StudentName"), QString("毛平"));
        QCOMPARE(query.AsString("Phone"), QString("139"));
    }

    // With the tick an empty cell clears what is stored.
    void emptyCellsClearWhenTicked() {
        TestAppFolder app;
        QVERIFY(ExecSql("insert into tb_Student(StudentCardNo, StudentName, Phone) "
                        "values ('S1','旧名','139')"));
        QTemporaryDir dir;
        const QString path = writeWorkbook(dir.filePath("s.xlsx"),
                                           {{"学生编号", "学生姓名", "联系电话"}, {"S1", "新名", ""}});
        FakeScreenHost host;
        TfrmStudent screen;
        screen.show();
        DialogRecorder dialogs;
        dialogs.fileAnswers << path;
        screen.findChild<QPushButton*>("btnImport")->click();
        TfrmImport* dialog = openedImport(&screen);
        QVERIFY(dialog);
        // A workbook needs no encoding choice, so both the picker and the label are hidden.
        QVERIFY(!dialog->findChild<QComboBox*>("cbEncoding")->isVisible()); // a workbook
        QVERIFY(!dialog->findChild<QLabel*>("lblEncoding")->isVisible());
        dialog->findChild<QCheckBox*>("chkUpdateExisting")->setChecked(true);
        auto* clear = dialog->findChild<QCheckBox*>("chkEmptyCellsClear");
        // Clicking is possible because updating was ticked on the line before, which enables this
        // box.
        QTest::mouseClick(clear, Qt::LeftButton, {}, QPoint(8, clear->height() / 2));
        QVERIFY(clear->isChecked());
        dialogs.confirmAnswers << true;
        dialog->findChild<QPushButton*>("btnImport")->click();
        AdoQuery query;
        GetQuery(query, "select StudentName, Phone from tb_Student");
        QCOMPARE(query.AsString("StudentName"), QString("新名"));
        // With the box ticked, the empty cell overwrote 139 with an empty value.
        QCOMPARE(query.AsString("Phone"), QString());
    }
};

QTEST_MAIN(TestImportScreens)
#include "tst_importscreens.moc"
