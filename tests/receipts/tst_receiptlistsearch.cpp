// The receipt list's search box and the split between the editor and the list: what a search
// lists and counts (through the indexes for few matches, newest first page by page for many),
// how it combines with the range and the sorts, in-place changes while searched, typing with a
// pause, and the split kept from run to run.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "receipts/Money.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptStore.h"
#include "receipts/ui/ReceiptListSearch.h"
#include "receipts/ui/SplitterMemory.h"
#include "receipts/ui/TfrmPrint.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

void exec(const QString& sql, const QVariantList& binds = {}) {
    QVERIFY2(ExecSql(sql, binds), qPrintable(sql));
}

void addStudent(const QString& cardNo, const QString& name) {
    exec(" insert into tb_Student(StudentCardNo, StudentName) values(?, ?) ", {cardNo, name});
}

// A one-line receipt stored as the desk stores it; its ID.
qint64 store(const QString& number, const QString& cardNo, const QDateTime& when,
             const QString& amount = "100.00") {
    ReceiptDraft d;
    d.receiptNO = number;
    d.receiptDate = when;
    d.cardNo = cardNo;
    d.payType = "现金";
    d.totalMoney = amount;
    d.totalMoneyBig = MoneyToCapitalCents(ParseMoney(amount).cents);
    d.lines = {{"钢琴课", "课时", "1", amount, amount, ""}};
    d.lines.resize(40);
    const StoreResult r = StoreNewReceipt(d);
    if (!r.stored || r.receiptNO != number)
        qWarning("receipt %s not stored as asked", qPrintable(number));
    return r.id;
}

const QDateTime kLastYear(QDate(2025, 3, 15), QTime(9, 0, 0));

// Students whose numbers and names share pieces, and a name with the like wildcards in it.
void seedSmallSchool() {
    addStudent("S001", "张小花");
    addStudent("S002", "李大壮");
    addStudent("S010", "王小明");
    addStudent("T_1", "100%_赵");
    addStudent("TX1", "钱多多");
    store("A0001", "S001", kLastYear);
    store("A0002", "S002", kLastYear.addSecs(60));
    store("B0101", "S010", kLastYear.addSecs(120));
    store("Z%01", "T_1", kLastYear.addSecs(180));
    store("ZX01", "TX1", kLastYear.addSecs(240));
    store("S001-9", "S002", kLastYear.addSecs(300)); // a number that reads like a student's
}

QStringList numbersOf(ReceiptListModel& model) {
    model.fetchAll();
    QStringList numbers;
    for (int r = 0; r < model.rowCount(); ++r)
        numbers << model.textAt(r, ReceiptListModel::ColReceiptNO);
    return numbers;
}

QStringList searched(const QString& text, ReceiptListRange range = ReceiptListRange::All) {
    ReceiptListModel model;
    model.setSearch(text);
    const int count = model.load(range);
    const QStringList numbers = numbersOf(model);
    if (count != numbers.size())
        return {QStringLiteral("count %1 for %2 rows").arg(count).arg(numbers.size())};
    return numbers;
}

// Many receipts of one student, numbered M10001, M10002, ... in the order of their IDs, by one
// statement (both engines).
void storeMany(int count, const QString& cardNo) {
    exec(QStringLiteral(
             " with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
             " insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, TotalMoney) "
             " select 'M' || (10000 + i), '2025-06-01 10:00:00', ?, '现金', i from n order by i ")
             .arg(count),
         {cardNo});
}

} // namespace

class TestReceiptListSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAppFolder> app_;
    std::unique_ptr<DialogRecorder> dialogs_;
    std::unique_ptr<TfrmPrint> screen_;

    template <typename T> T* w(const char* name) {
        T* widget = screen_->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QTableView* list() { return w<QTableView>("sgList"); }
    ReceiptListSearch* searchBox() { return w<ReceiptListSearch>("edtListSearch"); }
    QString caption() { return w<QGroupBox>("gbList")->title(); }
    QStringList listedNumbers() {
        auto* model = qobject_cast<ReceiptListModel*>(list()->model());
        return numbersOf(*model);
    }

    void openScreen(QSize size = {1440, 860}) {
        screen_ = std::make_unique<TfrmPrint>();
        screen_->resize(size);
        screen_->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
    }

    // Types as the clerk does and waits for the pause to pass and the list to be read.
    void typeSearch(const QString& text) {
        searchBox()->setFocus();
        QTest::keyClicks(searchBox(), text);
        QTRY_COMPARE(searchBox()->searched(), searchBox()->text().trimmed());
    }

    void screenshot(const char* name) {
        const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            screen_->grab().save(dir + "/receiptlistsearch-" + name + ".png");
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void init() {
        app_ = std::make_unique<TestAppFolder>();
        dialogs_ = std::make_unique<DialogRecorder>();
        Session::set("admin", Permissions::kAdministrator);
    }
    void cleanup() {
        screen_.reset();
        dialogs_.reset();
        app_.reset();
        Session::clear();
    }

    // Numbers and student numbers from their beginning, names anywhere, letter case aside; the
    // like wildcards typed stand for themselves; the count is that of the rows listed.
    void searchMatches_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("empty: the whole list")
            << "" << QStringList{"S001-9", "ZX01", "Z%01", "B0101", "A0002", "A0001"};
        QTest::newRow("number prefix, any case") << "a000" << QStringList{"A0002", "A0001"};
        QTest::newRow("number inside: not found") << "0001" << QStringList{};
        QTest::newRow("student number prefix") << "s00" << QStringList{"S001-9", "A0002", "A0001"};
        QTest::newRow("one student number and a number beginning alike")
            << "S001" << QStringList{"S001-9", "A0001"};
        QTest::newRow("student number inside: not found") << "010" << QStringList{};
        QTest::newRow("name inside") << "小" << QStringList{"B0101", "A0001"};
        QTest::newRow("whole name") << "李大壮" << QStringList{"S001-9", "A0002"};
        QTest::newRow("percent is itself") << "Z%" << QStringList{"Z%01"};
        QTest::newRow("underscore is itself") << "T_" << QStringList{"Z%01"};
        QTest::newRow("wildcards in a name") << "%_赵" << QStringList{"Z%01"};
        QTest::newRow("spaces around") << "  ZX0  " << QStringList{"ZX01"};
        QTest::newRow("nothing matches") << "无此人" << QStringList{};
    }
    void searchMatches() {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        seedSmallSchool();
        QCOMPARE(searched(text), numbers);
    }

    // The search narrows the range; today's receipts only, sorted by another column, and with
    // the rows of a student whose number two students share.
    void searchWithRangeSortAndSharedNumbers() {
        seedSmallSchool();
        const QDateTime now = Clock::now();
        store("A0003", "S001", now);
        store("C0001", "S002", now);
        QCOMPARE(searched("a0", ReceiptListRange::Today), QStringList{"A0003"});
        QCOMPARE(searched("张", ReceiptListRange::Today), QStringList{"A0003"});
        QCOMPARE(searched("a0", ReceiptListRange::All), (QStringList{"A0003", "A0002", "A0001"}));

        ReceiptListModel model;
        model.setSearch("S00");
        QCOMPARE(model.load(ReceiptListRange::All), 5);
        model.sort(ReceiptListModel::ColReceiptNO, Qt::DescendingOrder);
        QCOMPARE(numbersOf(model), (QStringList{"S001-9", "C0001", "A0003", "A0002", "A0001"}));
        // The running number stays with its receipt: newest first over the searched rows.
        QCOMPARE(model.textAt(1, ReceiptListModel::ColNumber), QString("1"));
        QCOMPARE(model.textAt(0, ReceiptListModel::ColNumber), QString("3"));
        QCOMPARE(model.count(), 5);

        // A second student with number S002 lists S002's receipts once per student; searched by
        // the second one's name, only its rows.
        addStudent("S002", "周二");
        QCOMPARE(searched("周二"), (QStringList{"C0001", "S001-9", "A0002"}));
        QCOMPARE(searched("S002").size(), 6);
    }

    // More matches than the indexes are asked for: read page by page newest first, every row
    // once, counted on the list's worker thread; sorted, every key held; a narrower text
    // goes back to the indexes.
    void manyMatchesArePagedNewestFirst() {
        addStudent("S001", "张小花");
        addStudent("S002", "李大壮");
        const int many = ReceiptListModel::kFewMatches + 250;
        storeMany(many, "S001");
        store("A0001", "S002", kLastYear);

        for (const QString& text : {QString("m1"), QString("张小")}) {
            ReceiptListModel model;
            QSignalSpy counted(&model, &ReceiptListModel::countChanged);
            model.setSearch(text);
            QVERIFY(model.reload(ReceiptListRange::All));
            QCOMPARE(model.rowCount(), ReceiptListModel::kPageSize);
            model.startCounting();
            QTRY_COMPARE(model.count(), many);
            const QStringList numbers = numbersOf(model);
            QCOMPARE(numbers.size(), many);
            QCOMPARE(numbers.first(), QString("M%1").arg(10000 + many));
            QCOMPARE(numbers.last(), QString("M10001"));
            QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), many);
            QCOMPARE(model.textAt(many - 1, ReceiptListModel::ColNumber), QString::number(many));

            model.sort(ReceiptListModel::ColTotal, Qt::DescendingOrder);
            QCOMPARE(model.rowCount(), many);
            QCOMPARE(model.textAt(0, ReceiptListModel::ColTotal), FigureTextOf(double(many)));
            QCOMPARE(model.allKeys().size(), many);
        }
        QCOMPARE(searched("m1001"),
                 (QStringList{"M10019", "M10018", "M10017", "M10016", "M10015", "M10014", "M10013",
                              "M10012", "M10011", "M10010"}));
    }

    // More students found than are handed to each statement: each statement finds them again,
    // and the few receipts among them are listed and counted all the same.
    void manyStudentsWithFewReceipts() {
        exec(QStringLiteral(
                 " with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                 " insert into tb_Student(StudentCardNo, StudentName) "
                 " select 'P' || (100000 + i), '批量' || i from n ")
                 .arg(ReceiptListModel::kListedStudents + 5));
        addStudent("S001", "张小花");
        store("A0001", "P100007", kLastYear);
        store("A0002", "S001", kLastYear.addSecs(60));
        store("A0003", "P110004", kLastYear.addSecs(120));
        QCOMPARE(searched("批量"), (QStringList{"A0003", "A0001"}));
        QCOMPARE(searched("p"), (QStringList{"A0003", "A0001"}));
        QCOMPARE(searched("批量10004"), QStringList{"A0003"});

        ReceiptListModel model;
        model.setSearch("批量");
        QVERIFY(model.reload(ReceiptListRange::All));
        model.startCounting();
        QTRY_COMPARE(model.count(), 2);
    }

    // Stored, voided and deleted receipts change the searched list in place: a receipt that
    // does not match stays out and the count stays; with few matches and with many.
    void inPlaceChangesWhileSearched() {
        addStudent("S001", "张小花");
        addStudent("S002", "李大壮");
        addStudent("S003", "孙三"); // listed in neither search
        storeMany(ReceiptListModel::kFewMatches + 10, "S001");
        store("A0001", "S002", kLastYear);

        for (const QString& text : {QString("李"), QString("张")}) {
            ReceiptListModel model;
            model.setSearch(text);
            const int before = model.load(ReceiptListRange::All);
            QVERIFY(before > 0);
            const qint64 other = store(text == "李" ? "N0001" : "N0002", "S003", Clock::now());
            model.receiptStored(other);
            QCOMPARE(model.count(), before);
            const qint64 mine = store(text == "李" ? "N1001" : "N1002",
                                      text == "李" ? "S002" : "S001", Clock::now());
            model.receiptStored(mine);
            QTRY_COMPARE(model.count(), before + 1);
            QCOMPARE(model.rowOf(mine), 0);

            QVERIFY(VoidReceipt(model.keyAt(0), "写错了"));
            model.receiptUpdated(mine);
            QVERIFY(model.isVoidedAt(0));
            QCOMPARE(model.count(), before + 1);

            QVERIFY(DeleteSelectedReceipt(model.keyAt(0)));
            model.receiptsRemoved({mine});
            QCOMPARE(model.rowOf(mine), -1);
            QTRY_COMPARE(model.count(), before);
        }
    }

    // The clerk types into the box above the list: one search after the pause (not one per
    // key), the caption counts the rows found, Esc gives the whole list back.
    void typingSearchesTheListAfterAPause() {
        seedSmallSchool();
        openScreen();
        QTRY_COMPARE(caption(), QString("【收据列表】 总数: 6"));
        QCOMPARE(searchBox()->placeholderText(), QString("按收据编号、学生编号或姓名查找"));
        QSignalSpy searches(searchBox(), &ReceiptListSearch::searchRequested);
        typeSearch("a000");
        QCOMPARE(searches.size(), 1);
        QCOMPARE(listedNumbers(), (QStringList{"A0002", "A0001"}));
        QCOMPARE(caption(), QString("【收据列表】 总数: 2"));
        screenshot("searched");

        QTest::keyClicks(searchBox(), "2");
        QTRY_COMPARE(listedNumbers(), QStringList{"A0002"});
        QCOMPARE(caption(), QString("【收据列表】 总数: 1"));

        QTest::keyClick(searchBox(), Qt::Key_Escape);
        QCOMPARE(searchBox()->text(), QString());
        QCOMPARE(listedNumbers().size(), 6);
        QTRY_COMPARE(caption(), QString("【收据列表】 总数: 6"));

        // Enter searches at once.
        searches.clear();
        QInputMethodEvent typed; // Chinese comes through the input method
        typed.setCommitString("李");
        QCoreApplication::sendEvent(searchBox(), &typed);
        QTest::keyClick(searchBox(), Qt::Key_Return);
        QCOMPARE(searches.size(), 1);
        QCOMPARE(listedNumbers(), (QStringList{"S001-9", "A0002"}));
        QTest::qWait(ReceiptListSearch::kPauseMs * 2);
        QCOMPARE(searches.size(), 1);
    }

    // An input method's composition is not searched; its committed text is.
    void composedTextIsSearchedWhenCommitted() {
        seedSmallSchool();
        openScreen();
        searchBox()->setFocus();
        QSignalSpy searches(searchBox(), &ReceiptListSearch::searchRequested);
        QInputMethodEvent composing("li", {});
        QCoreApplication::sendEvent(searchBox(), &composing);
        QTest::qWait(ReceiptListSearch::kPauseMs * 2);
        QCOMPARE(searches.size(), 0);
        QCOMPARE(listedNumbers().size(), 6);
        QInputMethodEvent committed;
        committed.setCommitString("李");
        QCoreApplication::sendEvent(searchBox(), &committed);
        QTRY_COMPARE(searches.size(), 1);
        QCOMPARE(listedNumbers(), (QStringList{"S001-9", "A0002"}));
    }

    // On the screen: the search keeps the chosen range and the order clicked, and the list's
    // own buttons act on the searched rows (void, delete) in place.
    void screenActionsOnASearchedList() {
        seedSmallSchool();
        store("A0009", "S001", Clock::now());
        openScreen();
        w<QComboBox>("cbListFilter")->setCurrentIndex(1); // 当天单据
        QTRY_COMPARE(caption(), QString("【收据列表】 总数: 1"));
        typeSearch("a");
        QCOMPARE(listedNumbers(), QStringList{"A0009"});
        w<QComboBox>("cbListFilter")->setCurrentIndex(0);
        QTRY_COMPARE(caption(), QString("【收据列表】 总数: 3"));
        QCOMPARE(listedNumbers(), (QStringList{"A0009", "A0002", "A0001"}));

        // Clicks on 收据单号's caption sort the searched rows one way and the other.
        QHeaderView* header = list()->horizontalHeader();
        const QPoint onCaption(header->sectionViewportPosition(ReceiptListModel::ColReceiptNO) + 20,
                               header->height() / 2);
        const QStringList ascending{"A0001", "A0002", "A0009"};
        const QStringList descending{"A0009", "A0002", "A0001"};
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onCaption);
        const QStringList once = listedNumbers();
        QVERIFY2(once == ascending || once == descending, qPrintable(once.join(' ')));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onCaption);
        QCOMPARE(listedNumbers(), once == ascending ? descending : ascending);
        if (listedNumbers() != descending)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onCaption);
        QCOMPARE(listedNumbers(), descending);

        list()->setCurrentIndex(list()->model()->index(1, ReceiptListModel::ColReceiptNO));
        dialogs_->textAnswers.enqueue("重复开票");
        QTest::mouseClick(w<QPushButton>("btnVoidReceipt"), Qt::LeftButton);
        QTRY_COMPARE(list()->model()->index(1, ReceiptListModel::ColStatus).data().toString(),
                     QString("已作废"));
        QCOMPARE(listedNumbers(), (QStringList{"A0009", "A0002", "A0001"}));

        list()->setCurrentIndex(list()->model()->index(0, ReceiptListModel::ColReceiptNO));
        w<QAction>("miDeleteReceipt")->trigger();
        QTRY_COMPARE(caption(), QString("【收据列表】 总数: 2"));
        QCOMPARE(listedNumbers(), (QStringList{"A0002", "A0001"}));
    }

    // The clerk drags the split down to give the list more rows; a new screen at the next
    // start shows the same split, in proportion to its own height.
    void splitIsKeptFromRunToRun() {
        seedSmallSchool();
        openScreen({1440, 860});
        auto* split = w<QSplitter>("splAddList");
        const QList<int> first = split->sizes();
        QCOMPARE(first.size(), 2);
        QSplitterHandle* handle = split->handle(1);
        const QPoint grip = handle->rect().center();
        const int drag = -qMin(200, first[0] - split->widget(0)->minimumSizeHint().height());
        QVERIFY2(drag < -50, "the editor leaves the list no room to grow");
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(0, drag / 2));
        QTest::mouseMove(handle, grip + QPoint(0, drag));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, drag));
        const QList<int> dragged = split->sizes();
        QVERIFY2(dragged[1] > first[1] + 50,
                 qPrintable(QString("%1 -> %2").arg(first[1]).arg(dragged[1])));
        QTRY_COMPARE(ReadIniString("Main", "ReceiptListSplitter", "", kConfigIni),
                     QString("%1,%2").arg(dragged[0]).arg(dragged[1]));
        screenshot("dragged");

        screen_.reset();
        openScreen({1440, 860});
        QCOMPARE(w<QSplitter>("splAddList")->sizes(), dragged);

        // A closed screen writes a split the pause had not written yet.
        w<QSplitter>("splAddList")->setSizes({300, dragged[0] + dragged[1] - 300});
        emit w<QSplitter>("splAddList")->splitterMoved(300, 1);
        const QList<int> moved = w<QSplitter>("splAddList")->sizes();
        screen_.reset();
        QCOMPARE(ReadIniString("Main", "ReceiptListSplitter", "", kConfigIni),
                 QString("%1,%2").arg(moved[0]).arg(moved[1]));

        // Taller: the same proportion.
        openScreen({1440, 1060});
        const QList<int> taller = w<QSplitter>("splAddList")->sizes();
        QVERIFY(qAbs(double(taller[1]) / (taller[0] + taller[1]) -
                     double(moved[1]) / (moved[0] + moved[1])) < 0.02);
    }

    // A kept value that is not the split's sizes leaves the split as built.
    void unusableSplitIsIgnored_data() {
        QTest::addColumn<QString>("kept");
        QTest::newRow("empty") << "";
        QTest::newRow("one size") << "500";
        QTest::newRow("words") << "高,低";
        QTest::newRow("negative") << "-5,700";
    }
    void unusableSplitIsIgnored() {
        QFETCH(QString, kept);
        openScreen();
        const QList<int> built = w<QSplitter>("splAddList")->sizes();
        screen_.reset();
        QVERIFY(WriteIniString("Main", "ReceiptListSplitter", kept, kConfigIni));
        openScreen();
        QCOMPARE(w<QSplitter>("splAddList")->sizes(), built);
    }
};

QTEST_MAIN(TestReceiptListSearch)
#include "tst_receiptlistsearch.moc"
