// Refunds in the receipt list: listed beside the receipts newest first by date, their cells,
// colours and keys, the pages across which the two are merged, the search and ranges, the count,
// the sorts and the changes made in place.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "receipts/ReceiptListModel.h"
#include "storage/ADOHelper.h"
#include "receipts/ui/TfrmPrint.h"
#include "storage/Clock.h"

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// One stored document for the fixtures; a refund names its receipt by number.
struct Doc {
    bool refund = false;
    QString number;
    QString date; // 'yyyy-MM-dd hh:mm:ss'
    QString cardNo = "S001";
    QString amount = "100";
    QString receiptNO; // a refund's receipt
    bool voided = false;
    QString reason = "退课";
};

Doc receipt(const QString& number, const QString& date, const QString& cardNo = "S001",
            const QString& amount = "100") {
    Doc d;
    d.number = number;
    d.date = date;
    d.cardNo = cardNo;
    d.amount = amount;
    return d;
}

Doc refund(const QString& number, const QString& date, const QString& receiptNO,
           const QString& cardNo = "S001", const QString& amount = "30") {
    Doc d;
    d.refund = true;
    d.number = number;
    d.date = date;
    d.receiptNO = receiptNO;
    d.cardNo = cardNo;
    d.amount = amount;
    return d;
}

void exec(const QString& sql, const QVariantList& binds = {}) {
    QVERIFY2(ExecSql(sql, binds), qPrintable(sql));
}

void addStudent(const QString& cardNo, const QString& name) {
    exec(" insert into tb_Student(StudentCardNo, StudentName) values(?, ?) ", {cardNo, name});
}

// The documents of one kind in one statement each, in the order given (IDs follow it).
void insertDocs(const QVector<Doc>& docs) {
    constexpr int kPerStatement = 500;
    for (int first = 0; first < docs.size(); first += kPerStatement) {
        QVector<Doc> receipts, refunds;
        for (const Doc& d : docs.mid(first, kPerStatement))
            (d.refund ? refunds : receipts) << d;
        QStringList rows;
        QVariantList binds;
        for (const Doc& d : receipts) {
            rows << "(?, ?, ?, '现金', ?, '', '', ?)";
            binds << d.number << d.date << d.cardNo << d.amount.toDouble() << int(d.voided);
        }
        if (!rows.isEmpty())
            exec(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, TotalMoney, "
                 " TotalMoneyBig, Remark, Voided) values " +
                     rows.join(','),
                 binds);
        rows.clear();
        binds.clear();
        for (const Doc& d : refunds) {
            rows << "(?, ?, (select ID from tb_ReceiptMain where ReceiptNO = ?), ?, ?, '微信', "
                    "'张会计', '王出纳', 'admin', ?, ?, '', ?)";
            binds << d.number << d.date << d.receiptNO << d.receiptNO << d.cardNo << d.reason
                  << d.amount.toDouble() << int(d.voided);
        }
        if (!rows.isEmpty())
            exec(" insert into tb_Refund(RefundNO, RefundDate, ReceiptID, ReceiptNO, CardNo, "
                 " PayType, Accountant, Cashier, UserName, Reason, TotalMoney, TotalMoneyBig, "
                 " Voided) values " +
                     rows.join(','),
                 binds);
    }
}

qint64 idOf(const QString& table, const QString& numberColumn, const QString& number) {
    AdoQuery q;
    GetQuery(q, QString(" select ID from %1 where %2 = ? ").arg(table, numberColumn), QVariantList{number});
    return q.RecordCount() > 0 ? q.value(0, 0).toLongLong() : 0;
}

QStringList column(ReceiptListModel& model, int c) {
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.textAt(r, c);
    return texts;
}

QStringList numbersOf(ReceiptListModel& model) {
    model.fetchAll();
    return column(model, ReceiptListModel::ColReceiptNO);
}

QStringList listed(const QString& search = {}, ReceiptListRange range = ReceiptListRange::All) {
    ReceiptListModel model;
    model.setSearch(search);
    const int count = model.load(range);
    const QStringList numbers = numbersOf(model);
    if (count != numbers.size())
        return {QStringLiteral("count %1 for %2 rows").arg(count).arg(numbers.size())};
    return numbers;
}

// Two students; receipts of three days and refunds on the days between. Receipts and refunds
// take IDs 1, 2, 3 each, so an ID alone does not tell a row.
void seedSmallSchool() {
    addStudent("S001", "张三");
    addStudent("S002", "李四");
    Doc voidedReceipt = receipt("R0003", "2025-06-05 09:00:00", "S001", "300");
    voidedReceipt.voided = true;
    Doc voidedRefund = refund("TF0002", "2025-06-04 09:00:00", "R0002", "S002", "50");
    voidedRefund.voided = true;
    voidedRefund.reason = "价格有误";
    insertDocs({receipt("R0001", "2025-06-01 09:00:00", "S001", "100"),
                receipt("R0002", "2025-06-03 09:00:00", "S002", "200"), voidedReceipt,
                refund("TF0001", "2025-06-02 09:00:00", "R0001", "S001", "30"), voidedRefund,
                refund("TF0003", "2025-06-06 09:00:00", "R0001", "S001", "20")});
}

const QStringList kSmallSchool{"TF0003", "R0003", "TF0002", "R0002", "TF0001", "R0001"};

} // namespace

class TestReceiptListRefunds : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAppFolder> app_;
    std::unique_ptr<DialogRecorder> dialogs_;

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void init() {
        app_ = std::make_unique<TestAppFolder>();
        dialogs_ = std::make_unique<DialogRecorder>();
        Session::set("admin", Permissions::kAdministrator);
    }
    void cleanup() {
        Clock::setFixed({});
        dialogs_.reset();
        app_.reset();
        Session::clear();
    }

    // Newest first by date, each kind in its own type; a refund row's cells, colour and key.
    void refundsStandBesideReceipts() {
        seedSmallSchool();
        ReceiptListModel model;
        QCOMPARE(model.load(ReceiptListRange::All), 6);
        QCOMPARE(numbersOf(model), kSmallSchool);
        QCOMPARE(column(model, ReceiptListModel::ColKind),
                 (QStringList{"退费", "收据", "退费", "收据", "退费", "收据"}));
        QCOMPARE(column(model, ReceiptListModel::ColNumber),
                 (QStringList{"1", "2", "3", "4", "5", "6"}));
        QCOMPARE(column(model, ReceiptListModel::ColTotal),
                 (QStringList{"-20.00", "300.00", "-50.00", "200.00", "-30.00", "100.00"}));
        QCOMPARE(column(model, ReceiptListModel::ColStatus),
                 (QStringList{"", "已作废", "已作废", "", "", ""}));
        QCOMPARE(model.headerData(ReceiptListModel::ColKind, Qt::Horizontal).toString(),
                 QString("类型"));

        // TF0002: a voided refund of the second student
        const int r = 2;
        QCOMPARE(model.textAt(r, ReceiptListModel::ColDate), QString("2025-06-04 09:00:00"));
        QCOMPARE(model.textAt(r, ReceiptListModel::ColCardNo), QString("S002"));
        QCOMPARE(model.textAt(r, ReceiptListModel::ColStudentName), QString("李四"));
        QCOMPARE(model.textAt(r, ReceiptListModel::ColPayType), QString("微信"));
        QCOMPARE(model.textAt(r, ReceiptListModel::ColAccountant), QString("张会计"));
        QCOMPARE(model.textAt(r, ReceiptListModel::ColCashier), QString("王出纳"));
        QCOMPARE(model.textAt(r, ReceiptListModel::ColRemark), QString("价格有误"));

        const auto foreground = [&](int row, int c) {
            return model.data(model.index(row, c), Qt::ForegroundRole);
        };
        const QColor red = foreground(0, ReceiptListModel::ColTotal).value<QColor>();
        QVERIFY(red.isValid() && red.red() > 2 * red.green());
        QVERIFY(!foreground(0, ReceiptListModel::ColReceiptNO).isValid()); // only the amount
        QVERIFY(!foreground(3, ReceiptListModel::ColTotal).isValid());     // a receipt's amount
        QVERIFY(foreground(2, ReceiptListModel::ColTotal).value<QColor>() != red); // voided: grey
        QVERIFY(model.data(model.index(2, ReceiptListModel::ColTotal), Qt::FontRole)
                    .value<QFont>()
                    .strikeOut());

        // The screen's receipt actions see no receipt on a refund row.
        QVERIFY(model.isRefundAt(0));
        QVERIFY(!model.keyAt(0).isValid());
        QCOMPARE(model.refundKeyAt(0),
                 (RefundKey{idOf("tb_Refund", "RefundNO", "TF0003"), "TF0003"}));
        QVERIFY(!model.isRefundAt(5));
        QVERIFY(!model.refundKeyAt(5).isValid());
        QCOMPARE(model.keyAt(5), (ReceiptKey{idOf("tb_ReceiptMain", "ReceiptNO", "R0001"),
                                             "R0001"}));
        QVERIFY(model.isVoidedAt(2));
        QCOMPARE(model.rowOf(1), 5);       // receipt 1, not refund 1
        QCOMPARE(model.rowOfRefund(1), 4); // refund 1
    }

    // The sorts take refunds too; rows of one value newest first.
    void sortsTakeRefunds_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("oldest first") << int(ReceiptListModel::ColNumber)
                                      << int(Qt::DescendingOrder)
                                      << QStringList{"R0001", "TF0001", "R0002", "TF0002", "R0003",
                                                     "TF0003"};
        QTest::newRow("amount, refunds negative")
            << int(ReceiptListModel::ColTotal) << int(Qt::AscendingOrder)
            << QStringList{"TF0002", "TF0001", "TF0003", "R0001", "R0002", "R0003"};
        QTest::newRow("type: receipts, then refunds")
            << int(ReceiptListModel::ColKind) << int(Qt::AscendingOrder)
            << QStringList{"R0003", "R0002", "R0001", "TF0003", "TF0002", "TF0001"};
        QTest::newRow("student, newest first within")
            << int(ReceiptListModel::ColCardNo) << int(Qt::DescendingOrder)
            << QStringList{"TF0002", "R0002", "TF0003", "R0003", "TF0001", "R0001"};
        QTest::newRow("status") << int(ReceiptListModel::ColStatus) << int(Qt::DescendingOrder)
                                << QStringList{"R0003", "TF0002", "TF0003", "R0002", "TF0001",
                                               "R0001"};
    }
    void sortsTakeRefunds() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, numbers);
        seedSmallSchool();
        ReceiptListModel model;
        model.load(ReceiptListRange::All);
        model.sort(column, Qt::SortOrder(order));
        QCOMPARE(numbersOf(model), numbers);
        // the running number stays with its row
        QStringList running;
        for (const QString& number : numbers)
            running << QString::number(kSmallSchool.indexOf(number) + 1);
        QCOMPARE(::column(model, ReceiptListModel::ColNumber), running);
        model.sort(ReceiptListModel::ColNumber, Qt::AscendingOrder);
        QCOMPARE(numbersOf(model), kSmallSchool);
    }

    // A receipt's number finds the receipt and its refunds; a refund's number the refund; a
    // student's number or name both kinds; the ranges take refunds by their own date.
    void searchAndRangesFindRefunds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("range");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("a receipt and its refunds")
            << "r0001" << int(ReceiptListRange::All) << QStringList{"TF0003", "TF0001", "R0001"};
        QTest::newRow("a refund's number") << "TF0003" << int(ReceiptListRange::All)
                                           << QStringList{"TF0003"};
        QTest::newRow("refund numbers") << "tf" << int(ReceiptListRange::All)
                                        << QStringList{"TF0004", "TF0003", "TF0002", "TF0001"};
        QTest::newRow("a student's number") << "s002" << int(ReceiptListRange::All)
                                            << QStringList{"TF0004", "TF0002", "R0002"};
        QTest::newRow("a name") << "李" << int(ReceiptListRange::All)
                                << QStringList{"TF0004", "TF0002", "R0002"};
        QTest::newRow("a reason is not searched") << "退课" << int(ReceiptListRange::All)
                                                  << QStringList{};
        QTest::newRow("today: the refund, not its receipt")
            << "" << int(ReceiptListRange::Today) << QStringList{"TF0003"};
        QTest::newRow("this month: not the refund of the next")
            << "" << int(ReceiptListRange::ThisMonth) << kSmallSchool;
        QTest::newRow("today, searched by the receipt")
            << "R0001" << int(ReceiptListRange::Today) << QStringList{"TF0003"};
    }
    void searchAndRangesFindRefunds() {
        QFETCH(QString, text);
        QFETCH(int, range);
        QFETCH(QStringList, numbers);
        Clock::setFixed(QDateTime(QDate(2025, 6, 6), QTime(18, 0)));
        seedSmallSchool();
        // a refund of the next month
        insertDocs({refund("TF0004", "2025-07-01 09:00:00", "R0002", "S002")});
        QCOMPARE(listed(text, ReceiptListRange(range)), numbers);
    }

    // Page after page the receipts and refunds are merged as one list; the count counts both;
    // the list read in pages is the list read whole (keys), and a search matching more than a
    // few is read page by page in the same order.
    void pagesMergeAcrossTheirBoundaries() {
        addStudent("S001", "张三");
        addStudent("S002", "李四");
        constexpr int kDocs = 2300; // more than a search holds as keys
        QVector<Doc> docs;
        QStringList newestFirst;
        QString lastReceipt;
        const auto isRefund = [](int i) { return i > 0 && (i * 7) % 10 < 3; };
        QDateTime when(QDate(2025, 1, 1), QTime(8, 0));
        for (int i = 0; i < kDocs; ++i) {
            // irregular runs of each kind; now and then a refund in the same second as the
            // receipt before it, which it stands above
            if (!(isRefund(i) && !isRefund(i - 1) && i % 4 == 0))
                when = when.addSecs(60);
            const QString date = when.toString("yyyy-MM-dd hh:mm:ss");
            const QString card = i % 3 ? "S001" : "S002";
            if (isRefund(i)) {
                docs << refund(QString("TF%1").arg(i, 5, 10, QChar('0')), date, lastReceipt,
                               card);
            } else {
                lastReceipt = QString("A%1").arg(i, 5, 10, QChar('0'));
                docs << receipt(lastReceipt, date, card);
            }
            newestFirst.prepend(docs.last().number);
        }
        insertDocs(docs);

        ReceiptListModel model;
        QCOMPARE(model.load(ReceiptListRange::All), kDocs);
        QCOMPARE(model.rowCount(), ReceiptListModel::kPageSize); // a page, not the tables
        QCOMPARE(numbersOf(model), newestFirst);
        QStringList running;
        for (int n = 1; n <= kDocs; ++n)
            running << QString::number(n);
        QCOMPARE(column(model, ReceiptListModel::ColNumber), running);

        // the count on its own thread
        QSignalSpy counted(&model, &ReceiptListModel::countChanged);
        model.startCounting();
        QTRY_COMPARE(model.count(), kDocs);

        // oldest first: every key at once
        model.sort(ReceiptListModel::ColNumber, Qt::DescendingOrder);
        QStringList oldestFirst = newestFirst;
        std::reverse(oldestFirst.begin(), oldestFirst.end());
        QCOMPARE(numbersOf(model), oldestFirst);

        // a search matching every row is read page by page
        QCOMPARE(listed("s00"), newestFirst);
        // one of few: a receipt and its refunds
        const QString some = "A00012";
        QStringList ofSome;
        for (const Doc& d : docs)
            if (d.number == some || d.receiptNO == some)
                ofSome.prepend(d.number);
        QVERIFY(ofSome.size() > 1);
        QCOMPARE(listed(some), ofSome);
    }

    // A receipt stored anew with an old date (changed) stays at the top, above the refunds
    // older than the receipts below it; read in pages, read whole and inserted in place alike.
    void aReceiptWithAnOldDateKeepsTheRefundsInPlace() {
        addStudent("S001", "张三");
        insertDocs({receipt("R1", "2025-06-01 10:00:00"), receipt("R2", "2025-06-02 10:00:00"),
                    receipt("R3", "2025-06-03 10:00:00"), receipt("R4", "2025-06-04 10:00:00"),
                    receipt("R5", "2025-06-05 10:00:00"),
                    refund("G", "2025-06-03 12:00:00", "R1"),
                    refund("H", "2025-06-06 10:00:00", "R2")});
        ReceiptListModel shown;
        shown.load(ReceiptListRange::All);
        QCOMPARE(numbersOf(shown), (QStringList{"H", "R5", "R4", "G", "R3", "R2", "R1"}));

        insertDocs({receipt("X", "2025-05-20 10:00:00")});
        const QStringList expected{"H", "X", "R5", "R4", "G", "R3", "R2", "R1"};
        shown.receiptStored(idOf("tb_ReceiptMain", "ReceiptNO", "X"));
        QCOMPARE(column(shown, ReceiptListModel::ColReceiptNO), expected);
        QCOMPARE(shown.count(), 8);
        QCOMPARE(listed(), expected);
        ReceiptListModel sorted;
        sorted.sort(ReceiptListModel::ColNumber, Qt::DescendingOrder);
        sorted.load(ReceiptListRange::All);
        QStringList oldestFirst = expected;
        std::reverse(oldestFirst.begin(), oldestFirst.end());
        QCOMPARE(numbersOf(sorted), oldestFirst);
    }

    // A refund stored or voided changes its row in place, as a fresh reading lists it; a
    // receipt removed takes only its own rows, not a refund of the same ID.
    void refundsChangeInPlace() {
        seedSmallSchool();
        ReceiptListModel shown;
        QCOMPARE(shown.load(ReceiptListRange::All), 6);
        shown.fetchAll();

        insertDocs({refund("TF0009", "2025-06-07 09:00:00", "R0002", "S002", "15")});
        const qint64 id = idOf("tb_Refund", "RefundNO", "TF0009");
        shown.refundStored(id);
        QCOMPARE(shown.count(), 7);
        QCOMPARE(shown.rowOfRefund(id), 0);
        QCOMPARE(column(shown, ReceiptListModel::ColReceiptNO), listed());
        QCOMPARE(shown.textAt(0, ReceiptListModel::ColTotal), QString("-15.00"));

        exec(" update tb_Refund set Voided = 1 where ID = ? ", {id});
        shown.refundUpdated(id);
        QCOMPARE(shown.textAt(0, ReceiptListModel::ColStatus), QString("已作废"));
        QVERIFY(shown.isVoidedAt(0));

        // receipt 1 (R0001) goes; refund 1 (TF0001) stays
        exec(" delete from tb_ReceiptMain where ID = 1 ");
        shown.receiptsRemoved({1});
        QCOMPARE(shown.count(), 6);
        QCOMPARE(column(shown, ReceiptListModel::ColReceiptNO),
                 (QStringList{"TF0009", "TF0003", "R0003", "TF0002", "R0002", "TF0001"}));
        QCOMPARE(column(shown, ReceiptListModel::ColReceiptNO), listed());

        // sorted, a stored refund takes its place by the sort
        shown.sort(ReceiptListModel::ColTotal, Qt::AscendingOrder);
        insertDocs({refund("TF0010", "2025-06-08 09:00:00", "R0002", "S002", "500")});
        shown.refundStored(idOf("tb_Refund", "RefundNO", "TF0010"));
        QCOMPARE(shown.textAt(0, ReceiptListModel::ColReceiptNO), QString("TF0010"));
        QCOMPARE(shown.textAt(0, ReceiptListModel::ColNumber), QString("1"));
        QTRY_COMPARE(shown.count(), 7);
    }

    // On the receipt screen: refunds are listed and counted; a double click on a refund row
    // loads nothing into the editor, one on a receipt row loads the receipt.
    void theScreenLoadsReceiptsNotRefunds() {
        seedSmallSchool();
        TfrmPrint screen;
        screen.resize(1440, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* list = screen.findChild<QTableView*>("sgList");
        QVERIFY(list);
        QTRY_COMPARE(screen.findChild<QGroupBox*>("gbList")->title(),
                     QString("【收据列表】 总数: 6"));
        QCOMPARE(list->model()->index(0, ReceiptListModel::ColKind).data().toString(),
                 QString("退费"));
        const QString shots = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            screen.grab().save(shots + "/receiptlist-refunds.png");

        const auto doubleClick = [&](int row) {
            const QModelIndex cell = list->model()->index(row, ReceiptListModel::ColReceiptNO);
            list->setCurrentIndex(cell);
            const QPoint at = list->visualRect(cell).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        };
        auto* edit = screen.findChild<QPushButton*>("btnEdit");
        auto* loaded = screen.findChild<QLabel*>("lblReceiptNO");
        doubleClick(0); // TF0003
        QVERIFY(!edit->isEnabled());
        QCOMPARE(loaded->text(), QString("0"));
        doubleClick(3); // R0002
        QVERIFY(edit->isEnabled());
        QCOMPARE(loaded->text(), QString("R0002"));
    }
};

QTEST_MAIN(TestReceiptListRefunds)
#include "tst_receiptlistrefunds.moc"
