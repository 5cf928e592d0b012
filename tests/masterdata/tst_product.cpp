/*
 * Tests the product master-data screen TfrmProduct and the product store functions behind it.
 * ProductScreen shows a real form and finds its widgets by object name, so tests type, click and
 * read the status line as a user would. storedProducts reads tb_Product directly, so each check
 * covers both the screen and what was written, including whether the price is held as a real.
 * Every test builds TestAppFolder and DialogRecorder before any screen, so dialog texts are
 * collected and confirmations are answered from a queue. initTestCase skips the class when no test
 * server is available.
 */
#include "AwkwardTexts.h"
#include "MasterDataTestSupport.h"
#include "TestSupport.h"
#include "masterdata/NameListStore.h"
#include "masterdata/ProductStore.h"
#include "masterdata/ui/TfrmProduct.h"
#include "storage/ADOHelper.h"
#include "storage/HalfWidth.h"

#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {
// Owns the form by value, so each test gets a new TfrmProduct that is destroyed at scope end; the
// widget pointers belong to that form.
struct ProductScreen {
    ProductScreen() {
        // Shown at a fixed size so that QTest key and mouse events reach visible widgets.
        screen.resize(1100, 600);
        screen.show();
        grid = screen.findChild<QTableView*>("sgList");
        code = screen.findChild<QLineEdit*>("edtCode");
        name = screen.findChild<QLineEdit*>("edtName");
        price = screen.findChild<QLineEdit*>("edtPrice");
        unit = screen.findChild<QComboBox*>("cbUnit");
        remark = screen.findChild<QComboBox*>("cbRemark");
        add = screen.findChild<QPushButton*>("btnAdd");
        update = screen.findChild<QPushButton*>("btnUpdate");
        remove = screen.findChild<QPushButton*>("btnDelete");
    }
    // Replaces the three texts as given, blanks included, and leaves unit and remark untouched, so
    // Add and Update see exactly these strings.
    void fill(const QString& c, const QString& n, const QString& p) {
        code->setText(c);
        name->setText(n);
        price->setText(p); // as if pasted: no key filter
    }
    // The status text is where every button reports success or a refusal, so most tests compare it
    // after a click.
    QString message() const { return messageText(&screen); }
    QStringList column(int c) const { return gridColumn(grid, c); }

    TfrmProduct screen;
    QTableView* grid;
    QLineEdit *code, *name, *price;
    QComboBox *unit, *remark;
    QPushButton *add, *update, *remove;
};

// The kind of value the database holds (SQLite keeps a kind per value).
QString storedKind(const QVariant& value) {
    // SQL NULL comes back as a null QVariant and is tested before its type is looked at.
    if (value.isNull())
        return "null";
    // A Double QVariant means the value is held as a number, so 12.5 gives "real"; any type not
    // listed, strings included, gives "text", so a price kept as the string "12.5" would fail
    // every "|real|" check.
    switch (value.typeId()) {
    case QMetaType::Double:
        return "real";
    case QMetaType::LongLong:
        return "integer";
    default:
        return "text";
    }
}

// Stored rows as text, with the kind of value the price is held as.
QStringList storedProducts() {
    AdoQuery query;
    // Ordered by ID, which is insertion order, unlike the grid, which lists newest first; a row
    // reads like "GQ1|钢琴课| 小时|12.5|real|学费".
    GetQuery(query, "select Code, Name, Unit, Price, Remark from tb_Product order by ID");
    QStringList rows;
    // An empty table yields an empty list, which tests compare by size.
    for (query.First(); !query.Eof(); query.Next())
        rows << QStringList{query.AsString("Code"),
                            query.AsString("Name"),
                            query.AsString("Unit"),
                            query.AsString("Price"),
                            storedKind(query.FieldByName("Price")),
                            query.AsString("Remark")}
                    .join('|');
    return rows;
}
} // namespace

class TestProduct : public QObject {
    Q_OBJECT
private slots:
    // Skipping in initTestCase skips every test of the class when no test server is reachable.
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // Accepted prices are an optional leading minus, digits and at most one point with a digit on
    // at least one side; exponents, commas, full-width digits and trailing text are refused. The
    // last row is 401 nines, beyond the largest double (about 1.8e308), and must be refused as
    // well.
    void priceText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "120" << true << 120.0;
        QTest::newRow("decimal") << "12.5" << true << 12.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "12." << true << 12.0;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("lone minus") << "-" << false << 0.0;
        QTest::newRow("trailing minus") << "12-" << false << 0.0;
        QTest::newRow("double minus") << "--1" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("exponent") << "1e5" << false << 0.0;
        QTest::newRow("comma") << "12,5" << false << 0.0;
        QTest::newRow("statement") << "1);drop table tb_Product;--" << false << 0.0;
        QTest::newRow("full-width digits") << "１２" << false << 0.0;
        QTest::newRow("overflow") << "9" + QString(400, '9') << false << 0.0;
    }
    void priceText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        // ParsePrice gives an optional: empty for a refused text, the number otherwise.
        const auto parsed = ParsePrice(text);
        QCOMPARE(parsed.has_value(), valid);
        // The value column is read only for accepted rows.
        if (valid)
            QCOMPARE(*parsed, value);
    }

    // Keys typed into the price box, one after another, and what the box then holds.
    void priceFilter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Each row types the first text one key at a time; the second text is what the price box
        // keeps after its key filter.
        QTest::newRow("decimal") << "12.5"
                                 << "12.5";
        // Only the second point is dropped and the digit after it is kept, so "12.5.0" leaves
        // "12.50".
        QTest::newRow("second point dropped") << "12.5.0"
                                              << "12.50";
        QTest::newRow("letters dropped") << "1a2b"
                                         << "12";
        // The filter lets a minus through at any place, so "12-" can be typed; ParsePrice refuses
        // such a text when Add or Update runs.
        QTest::newRow("minus anywhere") << "-1-2"
                                        << "-1-2";
        // Blanks and plus signs are dropped like letters.
        QTest::newRow("blank and plus dropped") << "1 +2"
                                                << "12";
    }
    void priceFilter() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TestAppFolder app;
        DialogRecorder dialogs;
        ProductScreen p;
        p.price->setFocus();
        // keyClicks sends every character as its own key press, so each one passes through the
        // filter.
        QTest::keyClicks(p.price, typed);
        QCOMPARE(p.price->text(), expected);
        // Backspace must get through the filter and remove exactly the last kept character, so
        // "12.50" becomes "12.5" and "-1-2" becomes "-1-".
        QTest::keyClick(p.price, Qt::Key_Backspace);
        QCOMPARE(p.price->text(), expected.chopped(1));
    }

    // Ctrl+V with "abc" on the system clipboard leaves "12" unchanged, so the paste shortcut is
    // discarded; Left then Delete removes the "2", showing that editing keys still work.
    void priceShortcutsAreDiscarded() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ProductScreen p;
        p.price->setText("12");
        QGuiApplication::clipboard()->setText("abc");
        QTest::keyClick(p.price, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(p.price->text(), QString("12"));
        QTest::keyClick(p.price, Qt::Key_Left);
        QTest::keyClick(p.price, Qt::Key_Delete);
        QCOMPARE(p.price->text(), QString("1"));
    }

    // A name or price of blanks only counts as missing. The name is checked first: the "no name"
    // row also has an empty price, yet its message asks for the name. The focus column names the
    // box that must hold focus after the refusal.
    void addRefusesMissingOrNonNumericPrice_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no name") << " "
                                 << ""
                                 << "提示: 请填写名称！"
                                 << "edtName";
        QTest::newRow("no price") << "钢琴课"
                                  << "  "
                                  << "提示: 请填写单价！"
                                  << "edtPrice";
        // Every text ParsePrice refuses gets this one message, whatever was wrong with it.
        const QString notNumber = "提示: 单价必须是数字，例如 120 或 12.5！";
        QTest::newRow("pasted letters") << "钢琴课"
                                        << "12元" << notNumber << "edtPrice";
        QTest::newRow("lone minus") << "钢琴课"
                                    << "-" << notNumber << "edtPrice";
        QTest::newRow("trailing minus") << "钢琴课"
                                        << "5-" << notNumber << "edtPrice";
        QTest::newRow("pasted statement")
            << "钢琴课"
            << "0); delete from tb_Product; --" << notNumber << "edtPrice";
    }
    void addRefusesMissingOrNonNumericPrice() {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestAppFolder app;
        DialogRecorder dialogs;
        // One stored product gives the Update half a row to select, and it makes a count of 1
        // prove that Add wrote nothing; its price "10" is stored as a real.
        QVERIFY(InsertProduct("A", "已有课程", "期", "10", ""));
        ProductScreen p;
        // The code "GQ" is not taken, so only the name or the price can cause the refusal.
        p.fill("GQ", name, price);
        p.add->click();
        QCOMPARE(p.message(), message);
        QCOMPARE(p.screen.focusWidget()->objectName(), focus);
        QCOMPARE(storedProducts().size(), 1);
        // Refusals appear only in the status line; no dialog is raised.
        QVERIFY(dialogs.messages.isEmpty());
        // The same on Update.
        clickRow(p.grid, 0);
        // Update validates the same way and leaves the selected row exactly as it was stored.
        p.fill("GQ", name, price);
        p.update->click();
        QCOMPARE(p.message(), message);
        QCOMPARE(storedProducts(), QStringList{"A|已有课程|期|10|real|"});
    }

    void addListsUpdateAndDelete() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ProductScreen p;
        // The unit picker lists 课时 first and the remark picker starts on 学费; both values end up in
        // the rows stored below.
        QCOMPARE(pickerItems(p.unit).first(), QString("课时"));
        QCOMPARE(p.remark->currentText(), QString("学费"));
        p.unit->setEditText(" 小时"); // typed, not in the list: stored as typed
        // Code, name and price are trimmed before storing, while the unit typed as " 小时" keeps its
        // blank, as the stored rows show.
        p.fill(" GQ1 ", " 钢琴课 ", " 12.5 ");
        p.add->click();
        QCOMPARE(p.message(), QString("提示: 增加成功！"));
        p.fill("GQ1", "钢琴课2", "30");
        p.add->click(); // two items may share a code
        QCOMPARE(p.message(), QString("提示: 增加成功！"));
        // Both rows carry the unit and remark of the first Add, since Add leaves those pickers as
        // they were.
        QCOMPARE(storedProducts(), (QStringList{"GQ1|钢琴课| 小时|12.5|real|学费",
                                                "GQ1|钢琴课2| 小时|30|real|学费"}));
        // Newest first; fields cleared, unit and remark kept.
        QCOMPARE(p.column(ProductColumns::Name), (QStringList{"钢琴课2", "钢琴课"}));
        // Prices show as the stored numbers "30" and "12.5", not as typed with blanks.
        QCOMPARE(p.column(ProductColumns::Price), (QStringList{"30", "12.5"}));
        // Running numbers count from 1 in the shown, newest-first order.
        QCOMPARE(p.column(ProductColumns::Number), (QStringList{"1", "2"}));
        QVERIFY(p.code->text().isEmpty() && p.name->text().isEmpty() && p.price->text().isEmpty());
        QCOMPARE(p.unit->currentText(), QString(" 小时"));
        // The list's group box title carries the record count.
        QCOMPARE(p.screen.findChild<QGroupBox*>("gbList")->title(), QString("记录总数: 2"));

        // A new code does not help: the name 钢琴课 is taken, so Add is refused, whereas a shared
        // code was accepted above.
        p.fill("X", "钢琴课", "1");
        p.add->click();
        QCOMPARE(p.message(), QString("提示: 名称已存在: 钢琴课"));

        // A row whose unit is not in the list selects the list's first entry.
        clickRow(p.grid, 1);
        QCOMPARE(p.name->text(), QString("钢琴课"));
        QCOMPARE(p.price->text(), QString("12.5"));
        QCOMPARE(p.unit->currentText(), QString("课时"));
        // A row click enables Update and Delete.
        QVERIFY(p.update->isEnabled() && p.remove->isEnabled());
        // A negative price with two decimals is accepted.
        p.price->setText("-20.75");
        p.update->click();
        QCOMPARE(p.message(), QString("提示: 修改成功！"));
        // After a successful update both buttons turn off until another row is clicked.
        QVERIFY(!p.update->isEnabled() && !p.remove->isEnabled());
        // first() is the older row because storedProducts orders by ID; its unit is now 课时, the
        // picker entry the row click selected.
        QCOMPARE(storedProducts().first(), QString("GQ1|钢琴课|课时|-20.75|real|学费"));

        // Deleting asks first, as the other deletions do; 否 deletes nothing and says nothing.
        clickRow(p.grid, rowOf(p.grid, ProductColumns::Name, "钢琴课2"));
        // The queued false answers the first confirmation with 否.
        dialogs.confirmAnswers.enqueue(false);
        p.remove->click();
        // Exactly one question was asked, the shared kDeleteProductQuestion.
        QCOMPARE(dialogs.confirmations, QStringList{kDeleteProductQuestion});
        QVERIFY(!p.message().contains("删除"));
        QCOMPARE(p.column(ProductColumns::Name).size(), 2);
        QVERIFY(p.remove->isEnabled());
        // Nothing is queued for this second click and the deletion goes through, leaving only the
        // older item.
        p.remove->click();
        QCOMPARE(p.message(), QString("提示: 删除成功！"));
        QCOMPARE(p.column(ProductColumns::Name), QStringList{"钢琴课"});
        // Neither the declined nor the accepted deletion raised a message box.
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Every stored change leaves its audit row; a refused one leaves none.
    void changesAreLogged() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Only rows added after this snapshot are compared, so rows already in the log do not
        // matter.
        const QStringList before = auditActionsAndTargets();
        QVERIFY(InsertProduct("GQ", "钢琴课", "课时", "10", ""));
        // The non-numeric price 十 makes InsertProduct fail, and no audit row is written for it.
        QVERIFY(!InsertProduct("GQ", "美术课", "课时", "十", ""));
        const QString id = idWhere("tb_Product", "Name", "钢琴课");
        QVERIFY(UpdateProduct(id, "GQ", "钢琴课", "课时", "12", ""));
        // Update and Delete of the unknown ID "x" fail and log nothing, so exactly three rows are
        // expected: the insert without an ID, then the update and the delete naming the ID.
        QVERIFY(!UpdateProduct("x", "GQ", "钢琴课", "课时", "12", ""));
        QVERIFY(DeleteProduct(id));
        QVERIFY(!DeleteProduct("x"));
        QCOMPARE(
            auditActionsAndTargets().mid(before.size()),
            (QStringList{"基础数据变更|tb_Product 新增", "基础数据变更|tb_Product 修改 ID " + id,
                         "基础数据变更|tb_Product 删除 ID " + id}));
        // The deletion's row names the item that is gone.
        QCOMPARE(GetFirstColumnList("select Detail from tb_AuditLog order by ID desc")->value(0),
                 QString("GQ | 钢琴课"));
    }

    void hostileTextsAreStoredExactly() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ProductScreen p;
        // Quotes, a statement-like name and a remark shaped like an assignment must all be stored
        // and shown character for character.
        const QString code = "a'b\"c", name = "'); drop table tb_Product; --", unit = "it's",
                      remark = "x',Remark='y";
        p.unit->setEditText(unit);
        p.remark->setEditText(remark);
        p.fill(code, name, "9");
        p.add->click();
        QCOMPARE(p.message(), QString("提示: 增加成功！"));
        const QString stored = QStringList{code, name, unit, "9", "real", remark}.join('|');
        // The table still exists and holds exactly one row equal to the typed texts.
        QCOMPARE(storedProducts(), QStringList{stored});
        QCOMPARE(p.column(ProductColumns::Code), QStringList{code});
        // Name lookup ignores letter case: "DROP" finds the stored "drop".
        QVERIFY(ProductNameExists("'); DROP table tb_Product; --"));
        clickRow(p.grid, 0);
        // An apostrophe in an updated name is kept as typed.
        p.name->setText("O'Brien 课");
        p.update->click();
        QCOMPARE(p.column(ProductColumns::Name), QStringList{"O'Brien 课"});
    }

    // Rows come from addAwkwardTextRows, each a text and the refusal expected for it; an empty
    // refusal means the text must be kept.
    void awkwardTexts_data() { addAwkwardTextRows(); }
    // Code, name, unit and remark are bound as values: stored, read back, found by name
    // (ignoring letter case) and updated exactly; a text the database cannot keep is refused,
    // naming the field, before any statement runs.
    void awkwardTexts() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        TestAppFolder app;
        DialogRecorder dialogs;
        // One plain product, whose ID the Update calls below use.
        QVERIFY(InsertProduct("P1", "plain", "课时", "10", ""));
        // LoadProductRows returns rows as text lists indexed by ProductColumns.
        const QString id = LoadProductRows().first()[ProductColumns::ID];
        if (!refusal.isEmpty()) {
            // Insert puts the text into code, name, unit and remark, and the refusal names 助记码,
            // the code field.
            QVERIFY(!InsertProduct(text, text, text, "9", text));
            verifyRefusal(dialogs, "助记码", refusal);
            dialogs.clear();
            // Update keeps the plain code and puts the text only into the name, so this refusal
            // names 名称.
            QVERIFY(!UpdateProduct(id, "P1", text, "课时", "10", ""));
            verifyRefusal(dialogs, "名称", refusal);
            dialogs.clear();
            // A lookup of such a text just answers false, with no dialog.
            QVERIFY(!ProductNameExists(text));
            QVERIFY(dialogs.messages.isEmpty());
            QCOMPARE(storedProducts(), QStringList{"P1|plain|课时|10|real|"});
            return;
        }
        // For a text that can be kept, the single row is updated with it in every text field.
        QVERIFY(UpdateProduct(id, text, text, text, "9", text));
        // The code is kept half-width; every other text exactly.
        const QString code = HalfWidth(text);
        const QString stored = QStringList{code, text, text, "9", "real", text}.join('|');
        QCOMPARE(storedProducts(), QStringList{stored});
        // From the Code column on, a loaded row is code, name, unit, price and remark.
        QCOMPARE(LoadProductRows().first().mid(ProductColumns::Code),
                 (QStringList{code, text, text, "9", text}));
        // The upper-cased text still finds the name.
        QVERIFY(ProductNameExists(text.toUpper()));
        QVERIFY(InsertProduct(text, text + "2", text, "9", text));
        QCOMPARE(storedProducts().size(), 2);
        // LoadProductRows lists newest first, so the second insert comes first.
        QCOMPARE(LoadProductRows().first()[ProductColumns::Name], text + "2");
        QVERIFY(dialogs.messages.isEmpty());
    }

    void refreshImagesReplaceTypedText() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ProductScreen p;
        // A new unit name is stored behind the screen's back, and the refresh must pick it up.
        InsertName(NameTables::ProductUnit, "节");
        p.unit->setEditText("自填单位");
        // The refresh replaces the typed unit with the list's first entry, 课时.
        p.screen.findChild<QToolButton*>("imgRefreshUnit")->click();
        QCOMPARE(p.message(), QString("提示: 刷新单位列表成功！"));
        QCOMPARE(p.unit->currentText(), QString("课时"));
        QVERIFY(pickerItems(p.unit).contains("节"));
        p.remark->setEditText("自填备注");
        // The remark refresh likewise drops typed text and returns to 学费.
        p.screen.findChild<QToolButton*>("imgRefreshRemark")->click();
        QCOMPARE(p.message(), QString("提示: 刷新备注列表成功！"));
        QCOMPARE(p.remark->currentText(), QString("学费"));
    }

    void vanishedItemFailsToChange() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(InsertProduct("A", "素描", "期", "100", ""));
        ProductScreen p;
        clickRow(p.grid, 0);
        // The selected product is removed directly, while the screen still holds its ID.
        QVERIFY(ExecSql("delete from tb_Product"));
        p.update->click();
        // The update fails with a status message only.
        QCOMPARE(p.message(), QString("提示: 修改失败！"));
        p.remove->click();
        QCOMPARE(p.message(), QString("提示: 删除失败！"));
        QVERIFY(dialogs.messages.isEmpty());
        // Only Delete asked a question; Update asked none.
        QCOMPARE(dialogs.confirmations.size(), 1);
    }

    void enterInAFieldAdds() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ProductScreen p;
        p.fill("", "Guitar", "");
        p.price->setFocus();
        QTest::keyClicks(p.price, "88");
        // Return in a field runs Add; the empty code is accepted, and the unit and remark defaults
        // 课时 and 学费 are stored.
        QTest::keyClick(p.price, Qt::Key_Return);
        QCOMPARE(p.message(), QString("提示: 增加成功！"));
        QCOMPARE(storedProducts(), QStringList{"|Guitar|课时|88|real|学费"});
    }
};

QTEST_MAIN(TestProduct)
#include "tst_product.moc"
