/*
 * Tests the login path from the typed name and password through DoLogin, the Session it fills, the
 * DirectLogin setting it writes, the failure throttle read back from the audit log, and the
 * TfrmLogin window that drives it all. Each test opens a TestAppFolder, adds users with the
 * helpers below, and lets a DialogRecorder catch every message box so its caption and text can be
 * checked. The tests rely on an admin user with an empty password and the 管理员 role being present
 * from the start. Clock::setFixed pins the time for the throttle tests, which clear it again when
 * done.
 */
#include "TestSupport.h"
#include "app/Login.h"
#include "app/LoginThrottle.h"
#include "app/PasswordHash.h"
#include "app/Session.h"
#include "app/ui/AppStyle.h"
#include "app/ui/PictureButton.h"
#include "app/ui/TfrmLogin.h"
#include "audit/AuditLog.h"
#include "maintenance/DatabaseMaintenance.h"
#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// Stores the password through PasswordHash::make, so the row looks like one the program itself
// wrote. A failed QVERIFY here marks the test failed but returns only from this helper, not from
// the calling test.
void addUser(const QString& name, const QString& password, const QString& role,
             const QString& status, const QString& realName = QStringLiteral("测试用户")) {
    QVERIFY(ExecSql(QStringLiteral("insert into tb_User(UserName,RealName,PWD,Power,Status) "
                                   "values(?,?,?,?,?)"),
                    {name, realName, PasswordHash::make(password), role, status}));
}

// Returns the stored PWD text, or an empty string when no row has that name; the tests use it to
// see whether a login rewrote a plain password as a hash.
QString storedPassword(const QString& name) {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select PWD from tb_User where UserName=?"), QVariantList{name});
    return query.RecordCount() > 0 ? query.AsString(QStringLiteral("PWD")) : QString();
}

// A password kept as typed, as a database made by another tool holds it.
void storePlainPassword(const QString& name, const QString& password) {
    // Overwrites whatever addUser stored, without hashing it.
    QVERIFY(ExecSql(QStringLiteral("update tb_User set PWD=? where UserName=?"),
                    QVariantList{password, name}));
}

QString directLoginContent() {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select Content from tb_Setting where Item='DirectLogin'"));
    return query.RecordCount() > 0 ? query.AsString(QStringLiteral("Content"))
                                   : QStringLiteral("<none>");
}

// The users and settings as stored.
QByteArray databaseDigest() {
    // Every value of both tables is joined with '|' and hashed with SHA-256, so equal digests
    // before and after a call show it wrote nothing to users or settings; tb_User is ordered by ID
    // so its rows always come out in the same order.
    QByteArray rows;
    for (const char* sql : {"select * from tb_User order by ID", "select * from tb_Setting"}) {
        AdoQuery query;
        GetQuery(query, QString::fromLatin1(sql));
        for (const auto& row : query.rows())
            for (const QVariant& value : row)
                rows += value.toString().toUtf8() + '|';
    }
    return QCryptographicHash::hash(rows, QCryptographicHash::Sha256);
}

// The failed-login rows of the log, oldest first: "target|detail".
QStringList failedLoginRows() {
    // Only failed-login entries are read, at most 100, which is far more than any test here
    // produces; the loop walks the page backwards so the oldest row comes first.
    AuditLog::Filter filter;
    filter.action = AuditLog::kFailedLogin;
    QVector<AuditLog::Entry> rows;
    AuditLog::ReadPage(filter, std::nullopt, 100, rows);
    QStringList texts;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        texts << it->target + "|" + it->detail;
    return texts;
}

// A fixed moment lets the throttle tests compute each wait exactly instead of racing the real
// clock.
const QDateTime kMorning(QDate(2026, 3, 2), QTime(9, 0, 0));

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    // A skip in initTestCase skips every test of the class.
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    // Session is shared by the whole program, so it is cleared before and after each test to keep
    // one test's login out of the next.
    void init() { Session::clear(); }
    void cleanup() {
        Session::clear();
        // Also drops the end-program handler set in pictureButtonsLogInAndEndTheProgram, whose
        // lambda captures a local counter by reference that dies with that test.
        SetEndProgramHandler({});
    }

    // The name matches without regard to letter case, yet the session takes the stored "admin"; a
    // password of blanks trims to the empty one; the box writes -1 when ticked and 0 otherwise.
    void successSetsSessionStatusAndDirectLogin_data() {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<bool>("direct");
        QTest::newRow("admin, empty password, box unticked") << "admin"
                                                             << "" << false;
        QTest::newRow("box ticked writes -1") << "admin"
                                              << "" << true;
        QTest::newRow("name in other letter case") << "ADMIN"
                                                   << "" << false;
        QTest::newRow("password typed with blanks around it") << "admin"
                                                              << "   " << false;
    }
    void successSetsSessionStatusAndDirectLogin() {
        QFETCH(QString, typedName);
        QFETCH(QString, typedPassword);
        QFETCH(bool, direct);
        TestAppFolder app;
        DialogRecorder dialogs;
        const LoginOutcome outcome = DoLogin(typedName, typedPassword, direct);
        QVERIFY(outcome.ok);
        QCOMPARE(Session::userName(), QString("admin"));
        QCOMPARE(Session::role(), QString("管理员"));
        QCOMPARE(Session::statusText(), QString("当前用户: 系统管理员(admin)  权限: 管理员"));
        QCOMPARE(directLoginContent(), direct ? QString("-1") : QString("0"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Blanks and tabs around the password are dropped, but a change of letter case or a blank
    // inside it makes it a different password.
    void passwordIsTrimmedButExact() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addUser("clerk", "Secret1", "普通用户", "有效");
        QVERIFY(DoLogin("clerk", "  Secret1\t", false).ok);
        QCOMPARE(Session::role(), QString("普通用户"));
        Session::clear();
        QVERIFY(!DoLogin("clerk", "secret1", false).ok); // the hash is compared exactly
        QVERIFY(!DoLogin("clerk", "Secret 1", false).ok);
    }

    // An empty password stored as typed logs in once and is replaced by a hash; the second try
    // with " " trims to "" and succeeds against that hash.
    void plainPasswordLogsInOnceAndIsHashed() {
        TestAppFolder app;
        DialogRecorder dialogs;
        storePlainPassword("admin", "");
        QVERIFY(DoLogin("admin", "", false).ok);
        const QString stored = storedPassword("admin");
        QVERIFY(PasswordHash::isHash(stored));
        QVERIFY(PasswordHash::verify("", stored));
        Session::clear();
        QVERIFY(DoLogin("admin", " ", false).ok); // the hash now does the work
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The plain form compares as that database did: trimmed, letters A to Z in either case;
    // the hash then keeps the password as the user typed it, so typing it that way again works.
    void plainPasswordComparesAsStoredText() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addUser("clerk", "x", "普通用户", "有效");
        storePlainPassword("clerk", "Secret1");
        QVERIFY(!DoLogin("clerk", "Secret2", false).ok);
        QCOMPARE(storedPassword("clerk"), QString("Secret1")); // a refusal writes nothing
        QVERIFY(!DoLogin("clerk", "", false).ok);
        QVERIFY(DoLogin("clerk", " SECRET1 ", false).ok);
        QVERIFY(PasswordHash::verify("SECRET1", storedPassword("clerk")));
        QCOMPARE(dialogs.messages.size(), 2);
    }

    // Abc123 stored as typed, abc123 typed at the desk that compared without letter case: the
    // same typing logs in on every later day too.
    void plainPasswordKeepsWorkingAsTypedAfterUpgrade() {
        // The first pass turns the plain text into a hash made from "abc123"; the second and third
        // passes must then succeed against that hash, not against the plain text.
        TestAppFolder app;
        DialogRecorder dialogs;
        addUser("clerk", "x", "普通用户", "有效");
        storePlainPassword("clerk", "Abc123");
        for (int day = 0; day < 3; ++day) {
            Session::clear();
            QVERIFY2(DoLogin("clerk", "abc123", false).ok, qPrintable(QString::number(day)));
        }
        QVERIFY(PasswordHash::isHash(storedPassword("clerk")));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A NULL PWD refuses even an empty password, so NULL is not read as an empty password.
    void missingPasswordNeverMatches() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(ExecSql(QStringLiteral("update tb_User set PWD=NULL where UserName='admin'")));
        QVERIFY(!DoLogin("admin", "", false).ok);
    }

    // Every failure: one error box with the same text, nobody logged in, nothing written.
    void failuresLeaveNobodyLoggedIn_data() {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typedPassword");
        QTest::newRow("wrong password") << "admin"
                                        << "x";
        QTest::newRow("unknown user") << "nobody"
                                      << "";
        QTest::newRow("user marked 失效") << "gone"
                                          << "pw";
        QTest::newRow("name with trailing blank") << "admin "
                                                  << "";
        QTest::newRow("name with leading blank") << " admin"
                                                 << "";
        QTest::newRow("empty name") << ""
                                    << "";
        QTest::newRow("quote in name") << "admin' or '1'='1"
                                       << "";
        QTest::newRow("quote in password") << "admin"
                                           << "' or '1'='1";
        QTest::newRow("comment in name") << "admin'--"
                                         << "";
        QTest::newRow("statement in name") << "x'; delete from tb_User; --"
                                           << "";
        QTest::newRow("10000 characters") << QString(10000, QChar('a')) << QString(10000, 'b');
        QTest::newRow("emoji") << QString::fromUtf8("管理员😀") << QString::fromUtf8("🔑");
        QTest::newRow("NUL character") << QString("admin") + QChar(0) << "";
    }
    void failuresLeaveNobodyLoggedIn() {
        QFETCH(QString, typedName);
        QFETCH(QString, typedPassword);
        // The skip comes before TestAppFolder and DialogRecorder are made.
        if (typedName.contains(QChar(0)))
            SKIP_ON_SERVER("the server refuses a NUL character with an error report first");
        TestAppFolder app;
        // "gone" is added before the first digest, so it belongs to the state that must stay
        // unchanged.
        addUser("gone", "pw", "管理员", "失效");
        DialogRecorder dialogs;
        const QByteArray before = databaseDigest();
        // The box is ticked, so a login that wrongly succeeded would write DirectLogin and change
        // the digest.
        const LoginOutcome outcome = DoLogin(typedName, typedPassword, true);
        QVERIFY(!outcome.ok);
        QCOMPARE(Session::userName(), QString());
        QCOMPARE(Session::role(), QString());
        QCOMPARE(Session::statusText(), QString("当前用户: [未登录]"));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QCOMPARE(dialogs.messages[0].text, kLoginFailedText);
        QCOMPARE(databaseDigest(), before); // DirectLogin not written, users intact
        // A normal login afterwards shows the failed try broke nothing and left admin able to log
        // in.
        QVERIFY(DoLogin("admin", "", false).ok);
    }

    // Only 有效 users are listed, admin before clerk; once every user is 失效 the list is empty.
    void validUserNamesSkipInvalidUsers() {
        TestAppFolder app;
        addUser("clerk", "", "普通用户", "有效");
        addUser("gone", "", "普通用户", "失效");
        QCOMPARE(ValidUserNames(), QStringList({"admin", "clerk"}));
        QVERIFY(ExecSql(QStringLiteral("update tb_User set Status='失效'")));
        QCOMPARE(ValidUserNames(), QStringList());
    }

    // -1, True, 1 and " -1 " read as on; 0, false, an empty text and blanks read as off.
    void directLoginReadsBooleanText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty counts as 0") << "" << false;
        QTest::newRow("blanks counts as 0") << "   " << false;
        QTest::newRow("trimmed") << " -1 " << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("other number") << "1" << true;
    }
    void directLoginReadsBooleanText() {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(ExecSql(QStringLiteral("update tb_Setting set Content=? where Item='DirectLogin'"),
                        QVariantList{stored}));
        QCOMPARE(GetDirectLogin(), expected);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // "yes" is neither a number nor a boolean word and throws AppError; SetDirectLogin writes -1
    // or 0 and returns true. With the row deleted, reading gives false and SetDirectLogin returns
    // false without adding a row.
    void directLoginNonBooleanThrowsAndMissingRowIsOff() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(ExecSql(
            QStringLiteral("update tb_Setting set Content='yes' where Item='DirectLogin'")));
        QVERIFY_THROWS_EXCEPTION(AppError, GetDirectLogin());
        QVERIFY(SetDirectLogin(true));
        QCOMPARE(directLoginContent(), QString("-1"));
        QVERIFY(GetDirectLogin());
        QVERIFY(SetDirectLogin(false));
        QCOMPARE(directLoginContent(), QString("0"));

        QVERIFY(ExecSql(QStringLiteral("delete from tb_Setting where Item='DirectLogin'")));
        QCOMPARE(GetDirectLogin(), false);
        QCOMPARE(SetDirectLogin(true), false);
        QCOMPARE(directLoginContent(), QString("<none>"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // No wait for up to four failures; from the fifth the wait doubles, 5 to 1, 6 to 2, 7 to 4, 8
    // to 8, 9 to 16, then stops at 30, so 10 gives 30 instead of 32 and 40 still gives 30.
    void waitGrowsAfterFiveFailures_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("wait");
        for (int n = 0; n <= 4; ++n)
            QTest::addRow("%d", n) << n << 0;
        QTest::newRow("5") << 5 << 1;
        QTest::newRow("6") << 6 << 2;
        QTest::newRow("7") << 7 << 4;
        QTest::newRow("8") << 8 << 8;
        QTest::newRow("9") << 9 << 16;
        QTest::newRow("10") << 10 << 30;
        QTest::newRow("40") << 40 << 30;
    }
    void waitGrowsAfterFiveFailures() {
        QFETCH(int, failures);
        QFETCH(int, wait);
        QCOMPARE(LoginThrottle::WaitAfterFailures(failures), wait);
        // Measured from the last failure; part of a second left counts as a whole second.
        const LoginThrottle::State state{failures, kMorning};
        QCOMPARE(LoginThrottle::SecondsToWait(state, kMorning), wait);
        // For a wait of 1, 400 ms later 0.6 s is left and counts as 1.
        QCOMPARE(LoginThrottle::SecondsToWait(state, kMorning.addMSecs(400)), wait);
        // For a wait of 0 all three checks give 0.
        QCOMPARE(LoginThrottle::SecondsToWait(state, kMorning.addSecs(wait)), 0);
    }

    // The count comes from the log: a try while waiting checks nothing (not even the right
    // password) and adds no row; each failure after it waits longer; a success resets it.
    void failedLoginsInARowMakeTheNameWait() {
        // Four failures wait 0; the fifth, typed as CLERK, counts against the same name, waits 1
        // and is logged with the name as typed. The right password during that wait is refused
        // with no new log row and no box, while admin logs in at once. At +1 s the wait is over
        // and the sixth failure asks for 2; at +2 one of those two seconds is left; at +3 the
        // seventh asks for 4. At +7 the wait has passed, the right password succeeds and the count
        // drops to 0.
        TestAppFolder app;
        addUser("clerk", "pw", "普通用户", "有效");
        DialogRecorder dialogs;
        Clock::setFixed(kMorning);
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(DoLogin("clerk", "wrong", false).waitSeconds, 0);
        QCOMPARE(DoLogin("CLERK", "wrong", false).waitSeconds, 1); // letter case as the login
        QCOMPARE(dialogs.lastText(),
                 kLoginFailedText + "\r\r连续 5 次登录失败，请等待 1 秒后再试。");
        QCOMPARE(failedLoginRows().last(), QString("CLERK|连续失败 5 次，下次登录需等待 1 秒"));

        const qsizetype boxes = dialogs.messages.size();
        const LoginOutcome early = DoLogin("clerk", "pw", false);
        QVERIFY(!early.ok);
        QCOMPARE(early.waitSeconds, 1);
        QCOMPARE(Session::userName(), QString());
        QCOMPARE(failedLoginRows().size(), 5);
        QCOMPARE(dialogs.messages.size(), boxes);
        QVERIFY(DoLogin("admin", "", false).ok); // another name does not wait
        Session::clear();

        Clock::setFixed(kMorning.addSecs(1));
        QCOMPARE(DoLogin("clerk", "wrong", false).waitSeconds, 2);
        Clock::setFixed(kMorning.addSecs(2));
        QCOMPARE(DoLogin("clerk", "pw", false).waitSeconds, 1); // a second of the two left
        Clock::setFixed(kMorning.addSecs(3));
        QCOMPARE(DoLogin("clerk", "wrong", false).waitSeconds, 4);
        QCOMPARE(failedLoginRows().last(), QString("clerk|连续失败 7 次，下次登录需等待 4 秒"));

        Clock::setFixed(kMorning.addSecs(7));
        QVERIFY(DoLogin("clerk", "pw", false).ok);
        QCOMPARE(LoginThrottle::ReadState("clerk").failures, 0);
        QCOMPARE(DoLogin("clerk", "wrong", false).waitSeconds, 0);
        // An empty QDateTime clears the fixed time set above.
        Clock::setFixed(QDateTime());
    }

    // The login window tells the wait and counts it down with "登录" disabled; a new window
    // (the program started again) still knows it; another name may log in at once.
    void loginWindowCountsTheWaitDown() {
        // The first window fails five times by keyboard; keyClicks appends to the box, so each try
        // is exactly "wrong" only because a failure empties the password. The second window is new
        // and finds the wait from the log alone.
        TestAppFolder app;
        addUser("clerk", "pw", "普通用户", "有效");
        DialogRecorder dialogs;
        Clock::setFixed(kMorning);
        {
            TfrmLogin login;
            login.show();
            auto* names = login.findChild<QComboBox*>("cbUserName");
            auto* password = login.findChild<QLineEdit*>("edtPWD");
            auto* button = login.findChild<PictureButton*>("imgLogin");
            auto* wait = login.findChild<QLabel*>("lblWait");
            names->setCurrentText("clerk");
            for (int i = 0; i < 5; ++i) {
                QVERIFY(button->isEnabled());
                QTest::keyClicks(password, "wrong");
                QTest::keyClick(password, Qt::Key_Return);
            }
            QVERIFY(!button->isEnabled());
            QVERIFY(wait->isVisible());
            QCOMPARE(wait->text(), QString("请等待 1 秒后再试"));
            // The window reports the same seconds its label shows.
            QCOMPARE(login.secondsToWait(), 1);
            QTest::keyClicks(password, "pw");
            QTest::keyClick(password, Qt::Key_Return); // the keyboard path checks nothing
            QVERIFY(login.isVisible());
            QCOMPARE(Session::userName(), QString());
            QCOMPARE(failedLoginRows().size(), 5);
            // Saved for a look by eye only; no check depends on the file.
            login.grab().save(QDir::temp().filePath("tfrmlogin_wait.png"));

            // The wait belongs to a name: switching to admin enables the button and hides the
            // label, and switching back disables it again.
            names->setCurrentText("admin");
            QVERIFY(button->isEnabled());
            QVERIFY(!wait->isVisible());
            names->setCurrentText("clerk");
            QVERIFY(!button->isEnabled());
        }
        {
            TfrmLogin login; // started again: the log still holds the failures
            login.show();
            auto* names = login.findChild<QComboBox*>("cbUserName");
            names->setCurrentText("clerk");
            auto* button = login.findChild<PictureButton*>("imgLogin");
            auto* wait = login.findChild<QLabel*>("lblWait");
            QVERIFY(!button->isEnabled());
            QCOMPARE(wait->text(), QString("请等待 1 秒后再试"));
            Clock::setFixed(kMorning.addSecs(1));
            // Calling the timer slot after moving the clock one second stands in for waiting on
            // the real timer.
            login.tmrWaitTimer();
            QVERIFY(button->isEnabled());
            QVERIFY(!wait->isVisible());
            login.findChild<QLineEdit*>("edtPWD")->setText("pw");
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(Session::userName(), QString("clerk"));
        }
        Clock::setFixed(QDateTime());
    }

    // The combo lists only valid users, admin first. The login panel keeps its 450 by 330 size and
    // is centred in the resized window: (1000 - 450) / 2 = 275 and (700 - 330) / 2 = 185.
    // QTRY_COMPARE waits for the move, which may come only after the resize event is handled.
    void windowIsFilledAndCentred() {
        TestAppFolder app;
        addUser("clerk", "", "普通用户", "有效");
        addUser("gone", "", "普通用户", "失效");
        DialogRecorder dialogs;
        TfrmLogin login;
        auto* names = login.findChild<QComboBox*>("cbUserName");
        QVERIFY(names->isEditable());
        QCOMPARE(names->count(), 2);
        QCOMPARE(names->currentText(), QString("admin"));
        QCOMPARE(names->itemText(1), QString("clerk"));
        QCOMPARE(login.findChild<QLineEdit*>("edtPWD")->echoMode(), QLineEdit::Password);
        QCOMPARE(login.findChild<QLineEdit*>("edtPWD")->toolTip(), QString("初始密码为空"));
        QVERIFY(!login.findChild<QCheckBox*>("chkDirectLogin")->isChecked());
        QCOMPARE(login.findChild<QLabel*>("lblDirectLoginTxt")->text(),
                 QString("下次直接进入系统"));
        QCOMPARE(login.findChild<PictureButton*>("imgLogin")->toolTip(), QString("登录"));
        QCOMPARE(login.findChild<PictureButton*>("imgExit")->toolTip(), QString("关闭"));
        QVERIFY(login.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(login.findChild<QLabel*>("imgBackground"));

        login.show();
        login.resize(1000, 700);
        auto* panel = login.findChild<QLabel*>("spnlLoginUI");
        QCOMPARE(panel->size(), QSize(450, 330));
        QTRY_COMPARE(panel->pos(), QPoint((1000 - 450) / 2, (700 - 330) / 2));
        QCOMPARE(login.findChild<QLabel*>("imgBackground")->geometry(), login.rect());
    }

    // Clicking the label toggles the box, just as clicking the box would.
    void labelClickTogglesTheBox() {
        TestAppFolder app;
        TfrmLogin login;
        login.show();
        auto* box = login.findChild<QCheckBox*>("chkDirectLogin");
        auto* label = login.findChild<QLabel*>("lblDirectLoginTxt");
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(!box->isChecked());
    }

    // A failure empties the password and keeps the window open; Escape does not close it. Enter on
    // the keypad logs in like Return, and the label click ticks the box, so -1 is written.
    void enterLogsInAndFailureEmptiesPassword() {
        TestAppFolder app;
        addUser("clerk", "pw", "普通用户", "有效");
        DialogRecorder dialogs;
        TfrmLogin login;
        login.show();
        auto* names = login.findChild<QComboBox*>("cbUserName");
        auto* password = login.findChild<QLineEdit*>("edtPWD");
        names->setCurrentText("clerk");
        password->setText("wrong");
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(dialogs.lastText(), kLoginFailedText);
        QCOMPARE(password->text(), QString());
        QVERIFY(login.isVisible());
        QCOMPARE(Session::userName(), QString());

        QTest::keyClick(&login, Qt::Key_Escape); // only a login or "关闭" leaves the window
        QVERIFY(login.isVisible());

        password->setText("pw");
        QTest::mouseClick(login.findChild<QLabel*>("lblDirectLoginTxt"), Qt::LeftButton);
        QTest::keyClick(password, Qt::Key_Enter);
        QVERIFY(!login.isVisible());
        QCOMPARE(login.result(), int(QDialog::Accepted));
        QCOMPARE(Session::userName(), QString("clerk"));
        QCOMPARE(directLoginContent(), QString("-1"));
    }

    // "关闭" calls the end-program handler once without logging anyone in; the login button then
    // logs in admin, the default name, with the empty password and hides the window.
    void pictureButtonsLogInAndEndTheProgram() {
        TestAppFolder app;
        DialogRecorder dialogs;
        int endings = 0;
        SetEndProgramHandler([&] { ++endings; });
        TfrmLogin login;
        login.show();
        QTest::mouseClick(login.findChild<PictureButton*>("imgExit"), Qt::LeftButton);
        QCOMPARE(endings, 1);
        QCOMPARE(Session::userName(), QString());

        QTest::mouseClick(login.findChild<PictureButton*>("imgLogin"), Qt::LeftButton);
        QCOMPARE(Session::userName(), QString("admin"));
        QVERIFY(!login.isVisible());
        QVERIFY(dialogs.messages.isEmpty());
    }

    // With every user 失效 the combo is empty, and pressing the login button gives the ordinary
    // failure text.
    void noValidUserMeansNoLogin() {
        TestAppFolder app;
        QVERIFY(ExecSql(QStringLiteral("update tb_User set Status='失效'")));
        DialogRecorder dialogs;
        TfrmLogin login;
        login.show();
        QCOMPARE(login.findChild<QComboBox*>("cbUserName")->count(), 0);
        QTest::mouseClick(login.findChild<PictureButton*>("imgLogin"), Qt::LeftButton);
        QVERIFY(login.isVisible());
        QCOMPARE(dialogs.lastText(), kLoginFailedText);
    }

    // Last: the program's style stays on the application once applied.
    void passwordBoxesShowStars() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Applied to qApp itself, so the style outlives this test.
        AppStyle::apply(*qApp);
        TfrmLogin login;
        login.show();
        auto* password = login.findChild<QLineEdit*>("edtPWD");
        password->setText("abc");
        // Each typed character shows as one star: three characters give "***".
        QCOMPARE(password->displayText(), QString("***"));
    }
};

// QTEST_MAIN makes the application and runs the slots in the order declared, which is why
// passwordBoxesShowStars comes last; the moc include is needed because the Q_OBJECT class lives in
// this .cpp.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
