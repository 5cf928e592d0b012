// What the program reads on a generated school (students, course items, receipts) equals the
// plain statements the faster forms replace, on the local file and on the server.
#include "../../bench/receipts/ReceiptBenchDbSink.h"
#include "TestSupport.h"
#include "receipts/ReceiptPrinting.h"
#include "storage/ADOHelper.h"

#include <QtTest>

namespace {

constexpr int kReceipts = 300, kStudents = 200, kProducts = 50;

QString receiptNumber(int r) {
    return QStringLiteral("A%1").arg(r, 7, 10, QChar('0'));
}

// The outer joins matter too: a receipt whose student left the archive, a student whose school
// was deleted, a student number written in other letter case, two students with one number.
void seedSchool() {
    QVERIFY(ReceiptBenchData::seedThroughProgram(kReceipts, kStudents, kProducts));
    QVERIFY(ExecSql(QStringLiteral("delete from tb_Student where StudentCardNo = "
                                   "(select CardNo from tb_ReceiptMain where ID = 4)")));
    QVERIFY(ExecSql(QStringLiteral("delete from tb_School where ID = 3")));
    QVERIFY(
        ExecSql(QStringLiteral("update tb_ReceiptMain set CardNo = lower(CardNo) where ID = 5")));
    QVERIFY(ExecSql(QStringLiteral("insert into tb_Student(StudentCardNo, StudentName, SchoolID) "
                                   "select CardNo, ?, 9 from tb_ReceiptMain where ID = 6"),
                    QVariantList{QStringLiteral("同号学生")}));
}

report::DataSet plainMain(const QString& receiptNO) {
    AdoQuery query;
    GetQuery(query,
             QStringLiteral("select a.*, b.* from tb_ReceiptMain a left join vb_Student b "
                            "on a.CardNo = b.StudentCardNo where a.ReceiptNO = ?"),
             QVariantList{receiptNO});
    report::DataSet set;
    set.fields = query.FieldNames();
    set.rows = query.rows();
    return set;
}

// What the template sees on top of the stored row: the number of the print being made (none
// of the generated receipts was printed yet) and no reprint mark.
void withPrintBeingMade(report::DataSet& set) {
    const int printCount = set.fieldIndex(QStringLiteral("PrintCount"));
    set.fields << QStringLiteral("ReprintMark");
    for (auto& row : set.rows) {
        row[printCount] = row[printCount].toInt() + 1;
        row << QString();
    }
}

} // namespace

class TestGeneratedData : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // The receipt's own columns and the student's, as the student view gives them, for every
    // receipt: same field names, same rows, same values.
    void printDataOfEveryReceipt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedSchool();
        int withoutStudent = 0, twoStudents = 0;
        for (int r = 1; r <= kReceipts; ++r) {
            const QString number = receiptNumber(r);
            const report::ReportData data = BuildReceiptReportData(number);
            const report::DataSet* main = data.dataSet(QStringLiteral("Main"));
            QVERIFY(main);
            report::DataSet plain = plainMain(number);
            withPrintBeingMade(plain);
            QCOMPARE(main->fields, plain.fields);
            QCOMPARE(main->rows, plain.rows);
            QVERIFY(main->rowCount() >= 1);
            if (main->value(0, QStringLiteral("aID")).isNull())
                ++withoutStudent;
            twoStudents += main->rowCount() == 2;
        }
        QVERIFY(withoutStudent > 0);
        QVERIFY(twoStudents > 0);
        QVERIFY(dialogs.messages.isEmpty());
    }
};

QTEST_MAIN(TestGeneratedData)
#include "tst_generateddata.moc"
