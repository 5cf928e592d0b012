/*
 * Tests the student master-data screen TfrmStudent and the student store functions behind it.
 * StudentScreen shows a real form and finds its boxes, pickers and buttons by object name.
 * storedStudent, studentCount and auditTargetsAndDetails read tables directly, so each test checks
 * what was written as well as what the screen shows. Each test first creates TestAppFolder and
 * DialogRecorder, then usually calls seedLists, so that school, major and teacher IDs are fixed
 * before the form loads its pickers. Dialog texts are collected, and confirmations are answered
 * from the recorder's queue.
 */
#include "AwkwardTexts.h"
#include "MasterDataTestSupport.h"
#include "TestSupport.h"
#include "masterdata/StudentStore.h"
#include "masterdata/ui/TfrmStudent.h"
#include "receipts/StudentLookup.h"
#include "storage/ADOHelper.h"
#include "storage/HalfWidth.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

namespace {
// Schools 1 一中, 2 二中, 3 一中 (a second school of the same name); one major, one teacher.
void seedLists() {
    // Explicit IDs let tests compare stored rows with fixed numbers such as "2|2|7|…", and two
    // schools share the name 一中 so that picker pairing can be tested.
    QVERIFY(ExecSql("insert into tb_School(ID, Name) values (1,'一中'),(2,'二中'),(3,'一中')"));
    QVERIFY(ExecSql("insert into tb_Major(ID, Name) values (1,'钢琴'),(2,'美术')"));
    QVERIFY(ExecSql("insert into tb_Teacher(ID, Name) values (7,'王老师')"));
}

// Owns the form by value, so each test builds a fresh TfrmStudent that is destroyed with the
// fixture.
struct StudentScreen {
    StudentScreen() {
        screen.resize(1280, 700);
        screen.show();
        grid = screen.findChild<QTableView*>("sgList");
        // The six text boxes are kept in a map keyed by object name, so tests reach them by name
        // or loop over all of them.
        for (const char* name :
             {"edtCardNo", "edtName", "edtPhone", "edtQQ", "edtIDcard", "edtAddr"})
            edits[name] = screen.findChild<QLineEdit*>(name);
        // schoolId is a second picker that holds, at each index, the ID of the school at the same
        // index of the name picker.
        school = screen.findChild<QComboBox*>("cbbSchool");
        schoolId = screen.findChild<QComboBox*>("cbbSchoolID");
        major = screen.findChild<QComboBox*>("cbbMajor");
        add = screen.findChild<QPushButton*>("btnAdd");
        inactive = screen.findChild<QPushButton*>("btnInactive");
        update = screen.findChild<QPushButton*>("btnUpdate");
        remove = screen.findChild<QPushButton*>("btnDelete");
        boy = screen.findChild<QRadioButton*>("rbBoy");
        girl = screen.findChild<QRadioButton*>("rbGirl");
    }
    // Only number and name are set; the other boxes, the pickers and the sex buttons keep what
    // they hold.
    void fill(const QString& cardNo, const QString& name) {
        edits["edtCardNo"]->setText(cardNo);
        edits["edtName"]->setText(name);
    }
    QString message() const { return messageText(&screen); }
    QStringList column(int c) const { return gridColumn(grid, c); }
    // The row is found by card number in the order shown, so this still works after sorting or
    // after rows are added.
    void selectCardNo(const QString& cardNo) {
        clickRow(grid, rowOf(grid, StudentColumns::CardNo, cardNo));
    }

    TfrmStudent screen;
    QTableView* grid;
    QMap<QString, QLineEdit*> edits;
    QComboBox *school, *schoolId, *major;
    QPushButton *add, *update, *remove, *inactive;
    QRadioButton *boy, *girl;
};

// The stored row of a student: list IDs and texts.
QString storedStudent(const QString& cardNo) {
    AdoQuery query;
    // The number is matched with =, so callers pass it as stored, e.g. half-width "S01".
    GetQuery(query,
             "select SchoolID, MajorID, TeacherID, StudyTimeID, Sex, StudentCardNo, StudentName, "
             "Phone, QQ, IDcard, Addr from tb_Student where StudentCardNo = ?",
             QVariantList{cardNo});
    // No matching student gives an empty string.
    if (query.RecordCount() == 0)
        return QString();
    query.First();
    QStringList fields;
    // Fields are joined in select order: four list IDs, sex, number, name, phone, QQ, ID card and
    // address, e.g. "2|2|7|1|女|S01|张三|13800000000|||北京路 1 号".
    for (const QString& field : query.FieldNames())
        fields << query.AsString(field);
    return fields.join('|');
}

int studentCount() {
    // count(*) returns one row, so the first entry of the first column is the count.
    return GetFirstColumnList("select count(*) from tb_Student")->first().toInt();
}

// The log rows' targets and details since `from`, "target|detail".
QStringList auditTargetsAndDetails(int from) {
    AdoQuery query;
    // All audit rows are read in ID order and the first `from` are dropped, so a count taken
    // earlier selects only the rows added since.
    GetQuery(query, "select Target, Detail from tb_AuditLog order by ID");
    QStringList rows;
    for (query.First(); !query.Eof(); query.Next())
        rows << query.AsString("Target") + "|" + query.AsString("Detail");
    return rows.mid(from);
}

void storeReceiptFor(const QString& number, const QString& cardNo) {
    // Only CardNo ties a receipt to a student; the date, the amount and Voided = 0 are fixed.
    QVERIFY(ExecSql("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney, "
                    "Voided) values(?, '2024-03-01 09:00:00', ?, 100, 0)",
                    QVariantList{number, cardNo}));
}
} // namespace

class TestStudent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // The name is checked before the number, so "both empty" asks for the name. A taken number
    // matches after trimming and ignoring letter case, and the message quotes the trimmed typed
    // number with any quote doubled, as in 'o''1'. An empty focus skips the focus check.
    void addRefusesMissingFieldsAndTakenNumbers_data() {
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("both empty") << " "
                                    << ""
                                    << "提示: 请填写学生姓名！"
                                    << "edtName";
        QTest::newRow("no number") << ""
                                   << "张三"
                                   << "提示: 请填写学生编号！"
                                   << "edtCardNo";
        QTest::newRow("same number") << "S01"
                                     << "张三"
                                     << "提示: 学生编号已存在: 'S01'"
                                     << "";
        QTest::newRow("other letter case") << " s01 "
                                           << "张三"
                                           << "提示: 学生编号已存在: 's01'"
                                           << "";
        QTest::newRow("quote in number") << "o'1"
                                         << "张三"
                                         << "提示: 学生编号已存在: 'o''1'"
                                         << "";
    }
    void addRefusesMissingFieldsAndTakenNumbers() {
        QFETCH(QString, cardNo);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        // Two students are stored first, so the count must stay 2 after every refusal; 'O''1' in
        // the SQL literal stores O'1.
        QVERIFY(ExecSql("insert into tb_Student(SchoolID, StudentCardNo, StudentName) values "
                        "(1,'S01','甲'),(1,'O''1','乙')"));
        StudentScreen s;
        s.fill(cardNo, name);
        s.add->click();
        QCOMPARE(s.message(), message);
        if (!focus.isEmpty())
            QCOMPARE(s.screen.focusWidget()->objectName(), focus);
        QCOMPARE(studentCount(), 2);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void addUpdateAndDelete() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        StudentScreen s;
        // The name and ID pickers list the schools in the same order, so entry i of one matches
        // entry i of the other.
        QCOMPARE(pickerItems(s.school), (QStringList{"一中", "二中", "一中"}));
        QCOMPARE(pickerItems(s.schoolId), (QStringList{"1", "2", "3"}));
        // Picking the second name moves the ID picker to "2".
        s.school->setCurrentIndex(1);
        QCOMPARE(s.schoolId->currentText(), QString("2"));
        s.major->setCurrentIndex(1);
        s.girl->setChecked(true);
        s.fill(" S01 ", " 张三 ");
        s.edits["edtPhone"]->setText(" 13800000000 ");
        s.edits["edtAddr"]->setText("北京路 1 号");
        s.add->click();
        QCOMPARE(s.message(), QString("提示: 增加成功！"));
        // School 2 and major 2 come from the pickers, teacher 7 is the only one, study time is 1
        // and sex 女 comes from the radio; number, name and phone are trimmed, while the address
        // keeps its inner blanks.
        QCOMPARE(storedStudent("S01"), QString("2|2|7|1|女|S01|张三|13800000000|||北京路 1 号"));
        // Cleared text boxes; pickers and sex kept for the next student.
        for (QLineEdit* box : s.edits)
            QVERIFY(box->text().isEmpty());
        QCOMPARE(s.school->currentIndex(), 1);
        QVERIFY(s.girl->isChecked());
        QCOMPARE(s.column(StudentColumns::School), QStringList{"二中"});
        QCOMPARE(s.screen.findChild<QGroupBox*>("grpList")->title(), QString("记录总数: 1"));
        // Update stays off until a row is clicked.
        QVERIFY(!s.update->isEnabled());

        s.fill("S02", "李四");
        s.add->click();
        s.selectCardNo("S01");
        QCOMPARE(s.edits["edtName"]->text(), QString("张三"));
        QCOMPARE(s.school->currentText(), QString("二中"));
        QCOMPARE(s.major->currentText(), QString("美术"));
        QVERIFY(s.girl->isChecked());
        QVERIFY(s.update->isEnabled() && s.remove->isEnabled());
        s.boy->setChecked(true);
        s.edits["edtCardNo"]->setText("S02"); // Update does not test the number
        s.update->click();
        QCOMPARE(s.message(), QString("提示: 修改成功！"));
        QVERIFY(!s.update->isEnabled() && !s.remove->isEnabled());
        // Both rows now carry S02.
        QCOMPARE(s.column(StudentColumns::CardNo), (QStringList{"S02", "S02"}));

        // Declining the question deletes nothing and reports no failure.
        s.selectCardNo("S02");
        dialogs.confirmAnswers.enqueue(false);
        s.remove->click();
        // QVERIFY2 prints the actual message if it mentions a failed deletion.
        QVERIFY2(!s.message().contains("删除失败"), qPrintable(s.message()));
        QCOMPARE(dialogs.confirmations, QStringList{kDeleteStudentQuestion});
        QCOMPARE(studentCount(), 2);
        QVERIFY(s.remove->isEnabled());
        // With 是 queued the same row is deleted, and Delete then turns off.
        dialogs.confirmAnswers.enqueue(true);
        s.remove->click();
        QCOMPARE(s.message(), QString("提示: 删除成功！"));
        QCOMPARE(studentCount(), 1);
        QVERIFY(!s.remove->isEnabled());
    }

    // A student named by receipts is not deleted: the question says how many and offers 停用,
    // which the grid then shows and 启用 undoes. Both are logged with the number and name, as is
    // the deletion of a student without receipts.
    void studentWithReceiptsIsSetInactiveInsteadOfDeleted() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        StudentScreen s;
        s.fill("S01", "张三");
        QTest::mouseClick(s.add, Qt::LeftButton);
        s.fill("S02", "李四");
        QTest::mouseClick(s.add, Qt::LeftButton);
        // The second receipt names the student in lower case and still counts, so the question
        // reports 2 receipts.
        storeReceiptFor("000001", "S01");
        storeReceiptFor("000002", "s01");
        // The number of audit rows before the actions below, used as the start index for
        // auditTargetsAndDetails.
        const int logged = int(auditActionsAndTargets().size());

        s.selectCardNo("S01");
        // For an active student the toggle button is enabled and offers 停用.
        QVERIFY(s.inactive->isEnabled());
        QCOMPARE(s.inactive->text(), QString("停用"));
        dialogs.confirmAnswers.enqueue(false);
        QTest::mouseClick(s.remove, Qt::LeftButton);
        // Delete asks StudentHasReceiptsQuestion(2) instead of the plain delete question;
        // declining changes nothing and the State column stays empty.
        QCOMPARE(dialogs.confirmations, QStringList{StudentHasReceiptsQuestion(2)});
        QVERIFY(dialogs.confirmations[0].startsWith("该学生有 2 张收据，不能删除，可以停用。"));
        QCOMPARE(studentCount(), 2);
        QCOMPARE(s.column(StudentColumns::State), (QStringList{"", ""}));

        dialogs.clear();
        dialogs.confirmAnswers.enqueue(true);
        // Accepting sets the student inactive instead of deleting: the count stays 2, the State
        // cell reads 停用 and the button now offers 启用.
        QTest::mouseClick(s.remove, Qt::LeftButton);
        QCOMPARE(s.message(), QString("提示: 停用成功！"));
        QCOMPARE(studentCount(), 2);
        QCOMPARE(s.column(StudentColumns::State).value(rowOf(s.grid, StudentColumns::CardNo, "S01")),
                 QString("停用"));
        QCOMPARE(s.inactive->text(), QString("启用"));
        // An inactive student is no longer found by LookupStudent.
        QVERIFY(!LookupStudent("S01").student);
        // With RECEIPT_SCREENSHOT_DIR set, the screen as the clerk sees it now.
        if (const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR"); !dir.isEmpty())
            s.screen.grab().save(dir + "/student-inactive.png");

        // Already inactive: deleting is still refused, nothing is asked.
        dialogs.clear();
        // A second Delete on the inactive student asks nothing and only reports that it is already
        // inactive.
        QTest::mouseClick(s.remove, Qt::LeftButton);
        QVERIFY(dialogs.confirmations.isEmpty());
        QVERIFY(dialogs.lastText().contains("该学生已停用"));

        // The state is read back with the row: a click on it offers 启用.
        s.selectCardNo("S02");
        QCOMPARE(s.inactive->text(), QString("停用"));
        s.selectCardNo("S01");
        QCOMPARE(s.inactive->text(), QString("启用"));
        // 启用 clears the state, and LookupStudent finds the student again.
        QTest::mouseClick(s.inactive, Qt::LeftButton);
        QCOMPARE(s.message(), QString("提示: 启用成功！"));
        QCOMPARE(s.column(StudentColumns::State), (QStringList{"", ""}));
        QCOMPARE(LookupStudent("S01").student->name, QString("张三"));

        // Without receipts the student is deleted as before.
        s.selectCardNo("S02");
        dialogs.clear();
        dialogs.confirmAnswers.enqueue(true);
        // S02 has no receipts, so the plain question is asked and the row is deleted; with no row
        // selected afterwards, the toggle turns off.
        QTest::mouseClick(s.remove, Qt::LeftButton);
        QCOMPARE(dialogs.confirmations, QStringList{kDeleteStudentQuestion});
        QCOMPARE(s.message(), QString("提示: 删除成功！"));
        QCOMPARE(studentCount(), 1);
        QVERIFY(!s.inactive->isEnabled());

        // S02 was added right after S01 in this database, so its ID is id1 + 1; each detail names
        // the number and name.
        const QString id1 = idWhere("tb_Student", "StudentCardNo", "S01");
        QCOMPARE(auditTargetsAndDetails(logged),
                 (QStringList{"tb_Student 停用 ID " + id1 + "|S01 张三",
                              "tb_Student 启用 ID " + id1 + "|S01 张三",
                              QString("tb_Student 删除 ID %1|S02 李四").arg(id1.toInt() + 1)}));
        // The store refuses too, whatever a screen asked.
        QVERIFY(!DeleteStudentRecord(id1));
        QCOMPARE(studentCount(), 1);
    }

    // A number typed full-width is stored half-width and refused when its half-width form is
    // taken.
    void fullWidthNumberIsStoredHalfWidth() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        StudentScreen s;
        // The full-width "Ｓ０１" is stored and shown as "S01".
        s.fill("Ｓ０１", "张三");
        QTest::mouseClick(s.add, Qt::LeftButton);
        QCOMPARE(s.message(), QString("提示: 增加成功！"));
        QCOMPARE(s.column(StudentColumns::CardNo), QStringList{"S01"});
        // "ｓ０１" becomes "s01", which matches S01 when letter case is ignored, so the message
        // quotes the half-width form.
        s.fill("ｓ０１", "张三二");
        QTest::mouseClick(s.add, Qt::LeftButton);
        QCOMPARE(s.message(), QString("提示: 学生编号已存在: 's01'"));
        QCOMPARE(studentCount(), 1);
    }

    // Every stored change leaves its audit row; a refused one leaves none.
    void changesAreLogged() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        const QStringList before = auditActionsAndTargets();
        // Fields in stored-row order: school, major, teacher and study-time IDs, sex, number,
        // name, then four empty texts.
        StudentFields f{"1", "1", "7", "1", "男", "S01", "张三", "", "", "", ""};
        QVERIFY(InsertStudent(f));
        const QString id = idWhere("tb_Student", "StudentCardNo", "S01");
        f.name = "张山";
        QVERIFY(UpdateStudent(id, f));
        // Update and Delete of an unknown ID fail and leave no audit row; only the insert row
        // names the number, the others name the ID.
        QVERIFY(!UpdateStudent("x", f));
        QVERIFY(DeleteStudentRecord(id));
        QVERIFY(!DeleteStudentRecord("x"));
        QCOMPARE(auditActionsAndTargets().mid(before.size()),
                 (QStringList{"基础数据变更|tb_Student 新增 S01",
                              "基础数据变更|tb_Student 修改 ID " + id,
                              "基础数据变更|tb_Student 删除 ID " + id}));
    }

    // Entry i of the hidden ID picker is the ID of entry i of the name picker, also when two
    // schools share a name.
    void pickerPairsWithSchoolsOfTheSameName() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        StudentScreen s;
        // The second 一中, at index 2, has ID 3, and that ID is what gets stored.
        s.school->setCurrentIndex(2); // the second 一中
        QCOMPARE(s.schoolId->currentText(), QString("3"));
        s.fill("S03", "王五");
        s.add->click();
        QCOMPARE(storedStudent("S03").section('|', 0, 0), QString("3"));
        // A click selects the first entry of that name; Update then stores its ID.
        s.selectCardNo("S03");
        QCOMPARE(s.school->currentIndex(), 0);
        QCOMPARE(s.schoolId->currentText(), QString("1"));
        s.update->click();
        QCOMPARE(storedStudent("S03").section('|', 0, 0), QString("1"));
        // A refresh moves both pickers back to their first entry.
        s.school->setCurrentIndex(1);
        // A new school is stored behind the screen; the refresh appends it to both pickers, with 9
        // in the ID picker.
        QVERIFY(ExecSql("insert into tb_School(ID, Name) values (9,'九中')"));
        s.screen.findChild<QToolButton*>("imgRefreshSchool")->click();
        QCOMPARE(s.message(), QString("提示: 刷新在读学校列表成功！"));
        QCOMPARE(pickerItems(s.school).last(), QString("九中"));
        QCOMPARE(pickerItems(s.schoolId).last(), QString("9"));
        // After the refresh both pickers are back at index 0, although index 1 was selected
        // before.
        QCOMPARE(s.school->currentIndex(), 0);
        QCOMPARE(s.schoolId->currentIndex(), 0);
    }

    void refreshMessages_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("message");
        QTest::newRow("school") << "imgRefreshSchool"
                                << "提示: 刷新在读学校列表成功！";
        QTest::newRow("major") << "imgRefreshMajor"
                               << "提示: 刷新专业课程列表成功！";
        QTest::newRow("teacher") << "imgRefreshStuType"
                                 << "提示: 刷新专业教师列表成功！";
        QTest::newRow("study time") << "imgRefreshStudyTime"
                                    << "提示: 刷新学习时间列表成功！";
        QTest::newRow("students") << "btnRefreshStudent"
                                  << "提示: 刷新学生档案列表成功！";
    }
    void refreshMessages() {
        QFETCH(QString, control);
        QFETCH(QString, message);
        TestAppFolder app;
        DialogRecorder dialogs;
        StudentScreen s;
        // QAbstractButton covers whichever button class each control is; the message must name the
        // list that was refreshed.
        s.screen.findChild<QAbstractButton*>(control)->click();
        QCOMPARE(s.message(), message);
    }

    void studentListedWithoutItsSchoolAndOtherSex() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        // This student's school 2 is deleted below, and its sex 'X' is neither 男 nor 女.
        QVERIFY(ExecSql("insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, "
                        "StudentCardNo, StudentName) values (2,1,7,1,'X','S09','赵六')"));
        QVERIFY(ExecSql("delete from tb_School where ID = 2"));
        StudentScreen s;
        // The student is still listed after losing its school.
        QCOMPARE(s.column(StudentColumns::CardNo), QStringList{"S09"});
        s.selectCardNo("S09");
        // Sex 'X' selects the 女 button.
        QVERIFY(s.girl->isChecked());
        QCOMPARE(s.school->currentIndex(), -1); // its school is gone: none selected
        s.update->click();                      // refused with a clear error, nothing written
        QCOMPARE(s.message(), QString("提示: 修改失败！"));
        // The refusal raises one dialog about the school picker, and the stored row keeps school 2
        // and sex X.
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().contains("请选择在读学校"));
        QCOMPARE(storedStudent("S09"), QString("2|1|7|1|X|S09|赵六||||"));
        // With the first school chosen, Update stores school 1 and sex 女, taken from the radio
        // buttons.
        s.school->setCurrentIndex(0);
        s.update->click();
        QCOMPARE(s.message(), QString("提示: 修改成功！"));
        QCOMPARE(storedStudent("S09"), QString("1|1|7|1|女|S09|赵六||||"));
    }

    // Study time and phone number are shown whole; no caption is covered by the sort arrow.
    void columnsShowTheirContentsWhole() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        // A long study time and a long phone text force those columns to widen.
        const QString time = QStringLiteral("周六上午 9:00-11:30（寒暑假另排）");
        const QString phone = QStringLiteral("13800138000 / 010-88886666");
        QVERIFY(ExecSql("insert into tb_StudyTime(Name) values (?)", QVariantList{time}));
        QVERIFY(ExecSql("insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, "
                        "StudentCardNo, StudentName, Phone) values (1,1,7,"
                        "(select max(ID) from tb_StudyTime),'男','S01','张三',?)",
                        QVariantList{phone}));
        StudentScreen s;
        const QFontMetrics metrics(s.grid->font());
        // Each column must be wider than its text's pixel width in the grid's font.
        QVERIFY(s.grid->columnWidth(StudentColumns::StudyTime) > metrics.horizontalAdvance(time));
        QVERIFY(s.grid->columnWidth(StudentColumns::Phone) > metrics.horizontalAdvance(phone));
        QHeaderView* header = s.grid->horizontalHeader();
        // Each visible header section must be at least as wide as its own size hint, so every
        // caption fits.
        for (int c = 0; c < StudentColumns::Count; ++c)
            if (!s.grid->isColumnHidden(c))
                QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                         qPrintable(QString::number(c)));
    }

    void emptyListRefusesToStore() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        // With no teachers the teacher picker is empty, so Add has no teacher ID to store.
        QVERIFY(ExecSql("delete from tb_Teacher"));
        StudentScreen s;
        s.fill("S01", "张三");
        s.add->click();
        // Add fails with one dialog captioned 提示 that asks for a teacher, and nothing is stored.
        QCOMPARE(s.message(), QString("提示: 增加失败！"));
        // A known refusal is a plain hint, not the technical error report.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("提示"));
        QCOMPARE(dialogs.lastText(),
                 QString("请选择专业教师；列表为空时，请先在【专业教师】中添加。"));
        QCOMPARE(studentCount(), 0);
    }

    void hostileTextsAreStoredExactly() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        StudentScreen s;
        // Six texts with quotes, statement fragments, markup characters and an emoji go into the
        // six boxes in the order of the name list below.
        const QStringList texts{"S'1",  "O'Hara",     "'); delete from tb_Student; --",
                                "a\"b", "x',Sex='男", "路 <1> & 😀"};
        int i = 0;
        for (const char* name :
             {"edtCardNo", "edtName", "edtPhone", "edtQQ", "edtIDcard", "edtAddr"})
            s.edits[name]->setText(texts[i++]);
        s.add->click();
        QCOMPARE(s.message(), QString("提示: 增加成功！"));
        // Pickers and sex left at their defaults store 1, 1, 7, 1 and 男, followed by the six texts
        // exactly as typed.
        QCOMPARE(storedStudent("S'1"), "1|1|7|1|男|" + texts.join('|'));
        // Row 0's address cell shows the text with the emoji unchanged.
        QCOMPARE(s.grid->model()->index(0, StudentColumns::Addr).data().toString(), texts.last());
        // Number lookup ignores letter case: "s'1" finds "S'1".
        QVERIFY(StudentCardNoExists("s'1"));
        s.fill("s'1", "又一个");
        s.add->click();
        // The quote is doubled in the message.
        QCOMPARE(s.message(), QString("提示: 学生编号已存在: 's''1'"));
    }

    // The grid shows every stored text as a plain select gives it, for a list long enough that
    // columns of many distinct texts (numbers, names, addresses) and of few (sex, school) and
    // empty cells all occur.
    void longListShowsEveryStoredText() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        // Inserts 3000 students: school 1 + i % 3, names repeating every 1500, sex alternating,
        // phone NULL for every fifth and empty otherwise, address NULL for every third. For
        // example, i = 15 gives school 1, name 学生15, 女, a NULL phone and a NULL address.
        QVERIFY(ExecSql(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
            "insert into tb_Student(SchoolID, StudentCardNo, StudentName, Sex, Phone, Addr) "
            "select 1 + i % 3, 'T' || i, '学生' || (i % 1500), case when i % 2 = 0 then '男' "
            "else '女' end, case when i % 5 = 0 then null else '' end, "
            "case when i % 3 = 0 then null else '住址' || i end from n")));
        const QVector<QStringList> rows = LoadStudentRows();
        AdoQuery plain;
        GetQuery(plain, QStringLiteral("select * from vb_Student"));
        // LoadStudentRows must return exactly the view's rows, in the same order as a plain select
        // gives them.
        QCOMPARE(rows.size(), plain.RecordCount());
        QVERIFY(rows.size() >= 3000);
        const QStringList fields{"aID",         "SchoolName",    "MajorName",
                                 "TeacherName", "StudyTimeName", "StudentCardNo",
                                 "StudentName", "Sex",           "Phone",
                                 "QQ",          "IDcard",        "Addr"};
        for (int r = 0; r < rows.size(); ++r) {
            // Column 0 is the running number r + 1; columns 1 onward follow the view fields
            // listed, starting with aID.
            QCOMPARE(rows[r].first(), QString::number(r + 1));
            for (int f = 0; f < fields.size(); ++f)
                QCOMPARE(rows[r][f + 1], plain.value(r, plain.columnIndex(fields[f])).toString());
        }
    }

    void awkwardTexts_data() { addAwkwardTextRows(); }
    // Every text field is bound as a value: stored, read back, found by its number (ignoring
    // letter case) and updated exactly; a text the database cannot keep is refused, naming the
    // field, before any statement runs.
    void awkwardTexts() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        // The plain student whose texts are replaced; its ID is read from the loaded row.
        const StudentFields plain{"1", "1", "7", "1", "男", "S01", "张三", "", "", "", ""};
        QVERIFY(InsertStudent(plain));
        const QString id = LoadStudentRows().first()[StudentColumns::ID];
        StudentFields awkward = plain;
        // The text goes into all six text fields, the number included.
        for (QString* field : {&awkward.cardNo, &awkward.name, &awkward.phone, &awkward.qq,
                               &awkward.idCard, &awkward.addr})
            *field = text;
        if (!refusal.isEmpty()) {
            QVERIFY(!InsertStudent(awkward));
            // The refusal names 学生编号, the number field, on both insert and update, since the
            // number holds the text in both.
            verifyRefusal(dialogs, "学生编号", refusal);
            dialogs.clear();
            QVERIFY(!UpdateStudent(id, awkward));
            verifyRefusal(dialogs, "学生编号", refusal);
            dialogs.clear();
            // A number lookup with such a text answers false without a dialog.
            QVERIFY(!StudentCardNoExists(text));
            QVERIFY(dialogs.messages.isEmpty());
            QCOMPARE(studentCount(), 1);
            QCOMPARE(storedStudent("S01"), QString("1|1|7|1|男|S01|张三||||"));
            return;
        }
        QVERIFY(UpdateStudent(id, awkward));
        // The number is kept half-width; every other text exactly.
        const QString number = HalfWidth(text);
        // The stored number is half-width, and the five other texts match exactly.
        QCOMPARE(storedStudent(number), "1|1|7|1|男|" + number + "|" + QStringList(5, text).join('|'));
        const QStringList row = LoadStudentRows().first();
        // In a loaded row the number and name are adjacent, and phone, QQ, ID card and address are
        // the four columns starting at Phone.
        QCOMPARE(row.mid(StudentColumns::CardNo, 2), (QStringList{number, text}));
        QCOMPARE(row.mid(StudentColumns::Phone, 4), QStringList(4, text));
        // Looking up the upper-cased text still finds the number.
        QVERIFY(StudentCardNoExists(text.toUpper()));
        // A second student numbered text + "2" can be inserted and is stored half-width too.
        awkward.cardNo = text + "2";
        QVERIFY(InsertStudent(awkward));
        QCOMPARE(storedStudent(number + "2"),
                 "1|1|7|1|男|" + number + "2|" + QStringList(5, text).join('|'));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // After a caption click the rows are sorted; a row click still takes that row's student,
    // and a reload keeps the sort.
    void sortedGridKeepsRowsTogether() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        // IDs 1, 2, 3 in a fresh database; the student added below gets the next one.
        QVERIFY(ExecSql("insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, "
                        "StudentCardNo, StudentName) values (1,1,7,1,'S1','Cc'),"
                        "(2,1,7,1,'S2','Aa'),(1,2,7,1,'S3','Bb')"));
        StudentScreen s;
        QHeaderView* header = s.grid->horizontalHeader();
        // The click lands 10 pixels inside the Name caption and sorts ascending by name.
        const int x = header->sectionViewportPosition(StudentColumns::Name) + 10;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        QCOMPARE(s.column(StudentColumns::Name), (QStringList{"Aa", "Bb", "Cc"}));
        clickRow(s.grid, 0);
        // Row 0 is now Aa with ID 2, and its school 二中 is loaded, so the click follows the sorted
        // row rather than the stored position.
        QCOMPARE(s.screen.selectedId(), QString("2"));
        QCOMPARE(s.edits["edtCardNo"]->text(), QString("S2"));
        QCOMPARE(s.school->currentText(), QString("二中"));
        s.fill("S4", "Ab");
        s.add->click();
        // After Add reloads the list, the new Ab appears in its sorted place.
        QCOMPARE(s.column(StudentColumns::Name), (QStringList{"Aa", "Ab", "Bb", "Cc"}));
    }

    void enterInABoxAdds() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedLists();
        StudentScreen s;
        s.fill("S77", "Tom");
        // Return in the QQ box, which was left empty, still runs Add.
        QTest::keyClick(s.edits["edtQQ"], Qt::Key_Return);
        QCOMPARE(s.message(), QString("提示: 增加成功！"));
        QCOMPARE(studentCount(), 1);
    }
};

QTEST_MAIN(TestStudent)
#include "tst_student.moc"
