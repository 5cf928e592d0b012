// The keys the counter matches: a typed course-item code or student number takes its own record
// before prefix and name matches, numbers and codes match in half-width form whichever way they
// were typed, and a student set inactive is no longer offered. On both engines.
#include "TestSupport.h"
#include "maintenance/DatabaseCompletion.h"
#include "masterdata/ProductStore.h"
#include "masterdata/StudentStore.h"
#include "receipts/ProductSearch.h"
#include "receipts/StudentLookup.h"
#include "receipts/ui/TfrmPrint.h"
#include "storage/ADOHelper.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <memory>

namespace {
enum { ColItem = 1 };

void exec(const QString& sql) {
    QVERIFY2(ExecSql(sql), qPrintable(sql));
}

// 英语 (code YY) entered before 英语口语 (code YYKY), so newest first would list the latter
// first; 语文 has a code that merely contains yy.
void seedProducts() {
    exec("insert into tb_Product(Code, Name, Unit, Price, Remark) values('YY', '英语', '期', 600, "
         "'')");
    exec("insert into tb_Product(Code, Name, Unit, Price, Remark) "
         "values('YYKY', '英语口语', '期', 800, '')");
    exec("insert into tb_Product(Code, Name, Unit, Price, Remark) "
         "values('XYY', '语文', '课时', 12.5, '')");
}

// A change of the schema: the helper tells no changed rows, so its result says nothing.
void changeSchema(const QString& sql) {
    ExecSql(sql);
}

bool studentsHaveStateColumn() {
    AdoQuery query;
    GetQuery(query, "select Inactive from tb_Student where 1 = 0");
    return query.isOpen();
}

void seedLists() {
    exec("insert into tb_School(ID, Name) values(1, '实验中学')");
    exec("insert into tb_Major(ID, Name) values(1, '钢琴')");
    exec("insert into tb_Teacher(ID, Name) values(1, '王老师')");
}

StudentFields student(const QString& cardNo, const QString& name) {
    return {"1", "1", "1", "1", "男", cardNo, name, "", "", "", ""};
}

QString idOf(const QString& cardNo) {
    const auto ids =
        GetFirstColumnList("select ID from tb_Student where StudentCardNo = '" + cardNo + "'");
    return ids && !ids->isEmpty() ? ids->first() : QString();
}

QString foundNumber(const QString& typed) {
    const StudentLookupResult result = LookupStudent(typed);
    return result.student ? result.student->cardNo : QStringLiteral("<none>");
}

QStringList candidateNumbers(const QString& typed) {
    QStringList numbers;
    for (const StudentCandidate& found : FindStudentCandidates(typed))
        numbers << found.cardNo;
    return numbers;
}
} // namespace

class TestCounterKeys : public QObject {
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
    QTableWidget* grid() { return w<QTableWidget>("sgAdd"); }
    QString cell(int row, int column) {
        const QTableWidgetItem* item = grid()->item(row, column);
        return item ? item->text() : QString();
    }
    void openScreen() {
        screen_ = std::make_unique<TfrmPrint>();
        screen_->resize(1280, 900);
        screen_->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
        screen_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen_.get()));
    }
    // Types into a course-item cell as the clerk does and presses Enter; full-width text comes
    // the way an input method commits it.
    void typeItemAndEnter(int row, const QString& text) {
        grid()->setCurrentCell(row, ColItem);
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid());
        typeInto(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    static void typeInto(QWidget* box, const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(box, QString(c));
                continue;
            }
            QInputMethodEvent committed;
            committed.setCommitString(QString(c));
            QApplication::sendEvent(box, &committed);
        }
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void init() {
        app_ = std::make_unique<TestAppFolder>();
        dialogs_ = std::make_unique<DialogRecorder>();
    }
    void cleanup() {
        screen_.reset();
        dialogs_.reset();
        app_.reset();
    }

    // The picker lists the item whose whole code was typed first, in any letter case and in
    // full-width letters, then the other matches newest first.
    void pickerPutsTheTypedCodeFirst_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("exact code") << "yy" << QStringList{"YY", "XYY", "YYKY"};
        QTest::newRow("full-width") << "ｙＹ" << QStringList{"YY", "XYY", "YYKY"};
        QTest::newRow("prefix only") << "yyk" << QStringList{"YYKY"};
        QTest::newRow("no exact code") << "y" << QStringList{"XYY", "YYKY", "YY"};
        QTest::newRow("name") << "英语" << QStringList{"YYKY", "YY"};
    }
    void pickerPutsTheTypedCodeFirst() {
        QFETCH(QString, typed);
        QFETCH(QStringList, codes);
        seedProducts();
        const auto found = FindProducts(typed);
        QVERIFY(found);
        QStringList listed;
        for (const ProductRow& row : *found)
            listed << row.code;
        QCOMPARE(listed, codes);
    }

    // yy and Enter on a line takes 英语, whose code is YY, not the newer 英语口语 (YYKY).
    void typedCodeAndEnterTakesThatItem() {
        seedProducts();
        openScreen();
        typeItemAndEnter(0, "yy");
        QTRY_COMPARE(cell(0, ColItem), QString("英语"));
        typeItemAndEnter(1, "ＹＹ");
        QTRY_COMPARE(cell(1, ColItem), QString("英语"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("1200.00"));
    }

    // A code typed full-width on the course-item screen is stored half-width.
    void codeIsStoredHalfWidth() {
        QVERIFY(InsertProduct("ＹＹ－１", "英语", "期", "600", ""));
        QCOMPARE(GetFirstColumnList("select Code from tb_Product")->value(0), QString("YY-1"));
        const QString id = GetFirstColumnList("select ID from tb_Product")->value(0);
        QVERIFY(UpdateProduct(id, "ｓｈ　２", "英语", "期", "600", ""));
        QCOMPARE(GetFirstColumnList("select Code from tb_Product")->value(0), QString("sh 2"));
    }

    // A number typed either way finds the student, whichever way it was entered.
    void numbersMatchHalfWidth_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("typed");
        QTest::newRow("entered full-width, typed half-width") << "Ｓ１０８"
                                                              << "S108";
        QTest::newRow("entered half-width, typed full-width") << "S108"
                                                              << "Ｓ１０８";
        QTest::newRow("full-width lower case") << "S108"
                                               << "ｓ１０８";
        QTest::newRow("ideographic space around") << "S108"
                                                  << "　Ｓ１０８　";
    }
    void numbersMatchHalfWidth() {
        QFETCH(QString, entered);
        QFETCH(QString, typed);
        seedLists();
        QVERIFY(InsertStudent(student(entered, "张三")));
        QCOMPARE(foundNumber(typed), QString("S108"));
        QCOMPARE(candidateNumbers(typed), QStringList{"S108"});
        QCOMPARE(candidateNumbers(typed.left(typed.size() - 1)), QStringList{"S108"});
        QVERIFY(StudentCardNoExists(typed.trimmed())); // as the student screen passes it
    }

    // Typed into the receipt screen's number box: the student is found.
    void studentBoxFindsAFullWidthNumber() {
        seedLists();
        QVERIFY(InsertStudent(student("S108", "张三")));
        openScreen();
        auto* cardNo = w<QLineEdit>("edtCardNo");
        cardNo->setFocus();
        typeInto(cardNo, "Ｓ１０８");
        QTRY_COMPARE(w<QLabel>("lblCardNo")->text(), QString("S108"));
        QCOMPARE(w<QLineEdit>("edtStuName")->text(), QString("张三"));
    }

    // When a text is one student's number and another's name, the number wins.
    void exactNumberComesBeforeName() {
        seedLists();
        QVERIFY(InsertStudent(student("X1", "S108")));
        QVERIFY(InsertStudent(student("S108", "李四")));
        QVERIFY(InsertStudent(student("S1080", "王五")));
        QCOMPARE(foundNumber("s108"), QString("S108"));
        QCOMPARE(candidateNumbers("S108"), (QStringList{"S108", "X1", "S1080"}));
        QCOMPARE(foundNumber("李四"), QString("S108"));
    }

    // An inactive student is neither found nor listed, by number or by name; made active again,
    // the student is offered again.
    void inactiveStudentIsNotOffered() {
        seedLists();
        QVERIFY(InsertStudent(student("S108", "张三")));
        QVERIFY(InsertStudent(student("S109", "张三丰")));
        const QString id = idOf("S108");
        QVERIFY(SetStudentInactive(id, true));
        QCOMPARE(foundNumber("S108"), QString("<none>"));
        QCOMPARE(foundNumber("张三"), QString("<none>"));
        QCOMPARE(candidateNumbers("S10"), QStringList{"S109"});
        QCOMPARE(candidateNumbers("张三"), QStringList{"S109"});

        openScreen();
        auto* cardNo = w<QLineEdit>("edtCardNo");
        cardNo->setFocus();
        QTest::keyClicks(cardNo, "S108");
        QCoreApplication::processEvents();
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("0"));
        QCOMPARE(w<QLineEdit>("edtSchool")->text(), QString());

        QVERIFY(SetStudentInactive(id, false));
        QCOMPARE(foundNumber("S108"), QString("S108"));
        QCOMPARE(candidateNumbers("S10"), (QStringList{"S108", "S109"}));
    }

    // A database made before students could be set inactive gains the column (and the view's
    // column) when the program starts; its full-width numbers and codes are written half-width,
    // the receipts that carry a number with them; a number that would then equal another
    // student's is left and named.
    void olderDatabaseIsCompletedAtStart() {
        seedLists();
        changeSchema("drop view vb_Student");
        changeSchema("alter table tb_Student drop column Inactive");
        QVERIFY(!studentsHaveStateColumn());
        dialogs_->clear(); // the failed select's report
        changeSchema(
            "create view vb_Student as select s.ID as aID, sc.Name as SchoolName, m.Name as "
            "MajorName, t.Name as TeacherName, st.Name as StudyTimeName, s.StudentCardNo as "
            "StudentCardNo, s.StudentName as StudentName, s.Sex as Sex, s.Phone as Phone, s.QQ "
            "as QQ, s.IDcard as IDcard, s.Addr as Addr from tb_Student s left join tb_School sc "
            "on sc.ID = s.SchoolID left join tb_Major m on m.ID = s.MajorID left join "
            "tb_Teacher t on t.ID = s.TeacherID left join tb_StudyTime st on st.ID = "
            "s.StudyTimeID");
        exec("insert into tb_Student(SchoolID, StudentCardNo, StudentName) values "
             "(1, 'Ｓ１０８', '张三'), (1, 'S200', '李四'), (1, 'ｓ２００', '李四重')");
        exec("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney) values "
             "('000001', '2024-03-01 09:00:00', 'Ｓ１０８', 100), "
             "('000002', '2024-03-01 09:10:00', 'ｓ２００', 50)");
        exec("insert into tb_Product(Code, Name, Unit, Price) values ('ＹＹ', '英语', '期', 600)");

        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QVERIFY(studentsHaveStateColumn());
        const QString said = dialogs_->lastText();
        QVERIFY2(said.contains("学生编号 1 个转为半角"), qPrintable(said));
        QVERIFY2(said.contains("助记码 1 个转为半角"), qPrintable(said));
        QVERIFY2(said.contains("学生编号 ｓ２００（李四重）"), qPrintable(said));

        QCOMPARE(foundNumber("S108"), QString("S108"));
        QCOMPARE(GetFirstColumnList("select CardNo from tb_ReceiptMain order by ReceiptNO"),
                 (QStringList{"S108", "ｓ２００"}));
        QCOMPARE(GetFirstColumnList("select Code from tb_Product")->value(0), QString("YY"));
        QVERIFY(SetStudentInactive(idOf("S108"), true));
        QCOMPARE(foundNumber("S108"), QString("<none>"));

        // Nothing is left to do at the next start.
        dialogs_->clear();
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QVERIFY(dialogs_->messages.isEmpty());
    }
};

QTEST_MAIN(TestCounterKeys)
#include "tst_counterkeys.moc"
