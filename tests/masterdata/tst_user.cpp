/*
 * Qt Test suite for the user master-data screen (TfrmUser) and the store functions behind it, run
 * against a test database. Each test function sets up a TestAppFolder and a DialogRecorder,
 * usually seeds users, and opens the screen through UserScreen, which sets the session before the
 * screen is built and finds its widgets by object name. Tests drive the widgets, compare the
 * message the screen reports, and check the outcome through direct queries on tb_User,
 * PasswordHash::verify and the grid columns. The login in Session is shared global state:
 * UserScreen clears it on destruction, and some tests change it while the screen is open. The
 * data-driven tests pair a _data table of roles or inputs with one test body.
 */
#include "AwkwardTexts.h"
#include "MasterDataTestSupport.h"
#include "TestSupport.h"
#include "app/Login.h"
#include "app/PasswordHash.h"
#include "app/Session.h"
#include "masterdata/UserStore.h"
#include "masterdata/ui/TfrmUser.h"
#include "storage/ADOHelper.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>

namespace {
// admin (the delivered top administrator), boss (administrator), clerk and other (ordinary).
void seedUsers() {
    // Together with the delivered admin these make four rows in ID order (admin, boss, clerk,
    // other), which later tests count on and index by position. On failure, QVERIFY returns only
    // from this helper.
    QVERIFY(InsertUser("boss", "王经理", "b", "管理员", "有效"));
    QVERIFY(InsertUser("clerk", "李文员", "c", "普通用户", "有效"));
    // other is stored as 失效, so the grid holds both status values.
    QVERIFY(InsertUser("other", "赵文员", "o", "普通用户", "失效"));
}

// Bundles the open screen with its widgets, looked up by object name. The names must match those
// TfrmUser gives its children, or the pointer is null.
struct UserScreen {
    // Logged in as `user` with `role` (both empty: nobody logged in) when first shown.
    UserScreen(const QString& user, const QString& role) {
        // The session is set before construction so the screen's first state matches this login.
        if (user.isEmpty())
            Session::clear();
        else
            Session::set(user, role);
        screen = std::make_unique<TfrmUser>();
        // Showing the screen matters: isVisible on a child such as chkClearPWD is false while its
        // window is hidden.
        screen->resize(1000, 650);
        screen->show();
        grid = screen->findChild<QTableWidget*>("sgList");
        userName = screen->findChild<QLineEdit*>("edtUserName");
        realName = screen->findChild<QLineEdit*>("edtRealName");
        pwd = screen->findChild<QLineEdit*>("edtPWD");
        confirm = screen->findChild<QLineEdit*>("edtConfPWD");
        power = screen->findChild<QComboBox*>("cbPower");
        status = screen->findChild<QComboBox*>("cbStatus");
        add = screen->findChild<QPushButton*>("btnAdd");
        update = screen->findChild<QPushButton*>("btnUpdate");
        remove = screen->findChild<QPushButton*>("btnDelete");
        reset = screen->findChild<QPushButton*>("btnClean");
        directLogin = screen->findChild<QCheckBox*>("chkDirectLogin");
    }
    // Clears the login so a later test does not start with this one's session.
    ~UserScreen() { Session::clear(); }
    // Clicking the row whose UserName cell equals name loads the editor and applies the rights
    // rules, just as a user's click does.
    void select(const QString& name) { clickRow(grid, rowOf(grid, UserColumns::UserName, name)); }
    // setText fills the boxes directly, without key events; c goes into the confirmation box.
    void fill(const QString& user, const QString& real, const QString& p, const QString& c) {
        userName->setText(user);
        realName->setText(real);
        pwd->setText(p);
        confirm->setText(c);
    }
    // The text the screen last reported, compared with the expected 提示 line.
    QString message() const { return messageText(screen.get()); }

    std::unique_ptr<TfrmUser> screen;
    QTableWidget* grid;
    QLineEdit *userName, *realName, *pwd, *confirm;
    QComboBox *power, *status;
    QPushButton *add, *update, *remove, *reset;
    QCheckBox* directLogin;
};

// Returns PWD exactly as stored, so tests check it with PasswordHash::verify rather than by
// comparing text.
QString storedHash(const QString& userName) {
    AdoQuery query;
    GetQuery(query, "select PWD from tb_User where UserName = ?", QVariantList{userName});
    query.First();
    return query.AsString("PWD");
}

// The integer ID, which tests turn into the ID string UpdateUser takes.
int idOf(const QString& userName) {
    AdoQuery query;
    GetQuery(query, "select ID from tb_User where UserName = ?", QVariantList{userName});
    query.First();
    return query.AsInteger("ID");
}

// Ordered by ID, so the result shows insertion order, e.g. admin, boss, clerk, other after
// seeding.
QStringList userNames() {
    return *GetFirstColumnList("select UserName from tb_User order by ID");
}
} // namespace

class TestUser : public QObject {
    Q_OBJECT
private slots:
    // Every test needs the database, so the whole suite is skipped without the test server.
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // Every row of the rule table, as the screen applies it after a row click.
    void rowRules_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("roleAndStatus");
        QTest::addColumn<bool>("canUpdate");
        QTest::addColumn<bool>("canDelete");
        const QString admin = "管理员", ordinary = "普通用户";
        QTest::newRow("admin on admin") << admin << "admin"
                                        << "admin" << false << true << false;
        QTest::newRow("ADMIN on admin") << admin << "ADMIN"
                                        << "admin" << false << true << false;
        QTest::newRow("admin on other") << admin << "admin"
                                        << "clerk" << true << true << true;
        QTest::newRow("admin on boss") << admin << "admin"
                                       << "boss" << true << true << true;
        QTest::newRow("boss on admin") << admin << "boss"
                                       << "admin" << false << false << false;
        QTest::newRow("boss on self") << admin << "boss"
                                      << "boss" << true << true << true;
        QTest::newRow("boss on clerk") << admin << "boss"
                                       << "clerk" << true << true << true;
        QTest::newRow("clerk on self") << ordinary << "clerk"
                                       << "clerk" << false << true << false;
        QTest::newRow("clerk on other") << ordinary << "clerk"
                                        << "other" << false << false << false;
        QTest::newRow("clerk on admin") << ordinary << "clerk"
                                        << "admin" << false << false << false;
        QTest::newRow("nobody on admin") << ""
                                         << ""
                                         << "admin" << false << false << false;
        QTest::newRow("nobody on clerk") << ""
                                         << ""
                                         << "clerk" << false << false << false;
        QTest::newRow("odd role on self") << "访客"
                                          << "clerk"
                                          << "clerk" << false << false << false;
    }
    // Checks three moments: on opening, after the row click, and after 重置.
    void rowRules() {
        QFETCH(QString, role);
        QFETCH(QString, user);
        QFETCH(QString, row);
        QFETCH(bool, roleAndStatus);
        QFETCH(bool, canUpdate);
        QFETCH(bool, canDelete);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedUsers();
        UserScreen u(user, role);
        // Adding is offered only when the role is exactly 管理员.
        QCOMPARE(u.add->isEnabled(), role == "管理员");
        QVERIFY(!u.update->isEnabled() && !u.remove->isEnabled());
        u.select(row);
        QCOMPARE(u.userName->text(), row);
        // After any row click the name box is locked and adding is off, whatever the role.
        QVERIFY(!u.userName->isEnabled());
        QVERIFY(!u.add->isEnabled());
        QCOMPARE(u.power->isEnabled(), roleAndStatus);
        QCOMPARE(u.status->isEnabled(), roleAndStatus);
        QCOMPARE(u.update->isEnabled(), canUpdate);
        QCOMPARE(u.remove->isEnabled(), canDelete);
        u.reset->click();
        QCOMPARE(u.add->isEnabled(), role == "管理员");
        // 重置 unlocks the name, role and status boxes for every role, even one that cannot add.
        QVERIFY(u.userName->isEnabled() && u.power->isEnabled() && u.status->isEnabled());
        QVERIFY(!u.update->isEnabled() && !u.remove->isEnabled());
    }

    // Each row gets past the checks failing in the rows before it, which pins the order of the
    // checks: a blank name (two spaces count as blank), different passwords (compared with case),
    // a user name already taken ignoring case, a real name already taken, then success. "no name"
    // also has different passwords, so the name check comes first. The taken rows leave both
    // password boxes empty, which count as matching. In "added", " pw " and "pw" match, so spaces
    // are trimmed before the comparison.
    void addChecksInOrder_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("real");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "  "
                                 << "x"
                                 << "1"
                                 << "2"
                                 << "提示: 用户名不能为空！";
        QTest::newRow("mismatch") << "new"
                                  << "x"
                                  << "abc"
                                  << "abd"
                                  << "提示: 两次输入的密码不相同！";
        QTest::newRow("mismatch by case") << "new"
                                          << "x"
                                          << "abc"
                                          << "ABC"
                                          << "提示: 两次输入的密码不相同！";
        QTest::newRow("name taken, other case") << "CLERK"
                                                << "x"
                                                << ""
                                                << ""
                                                << "提示: 用户名已存在！";
        QTest::newRow("full name taken") << "new"
                                         << "李文员"
                                         << ""
                                         << ""
                                         << "提示: 真实姓名已存在！";
        QTest::newRow("added") << " new "
                               << " 新人 "
                               << " pw "
                               << "pw"
                               << "提示: 增加成功！";
    }
    void addChecksInOrder() {
        QFETCH(QString, user);
        QFETCH(QString, real);
        QFETCH(QString, pwd);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedUsers();
        UserScreen u("admin", "管理员");
        u.fill(user, real, pwd, confirm);
        // The added row is still expected to show 普通用户 in the grid.
        u.power->setCurrentIndex(1);
        u.add->click();
        QCOMPARE(u.message(), message);
        const bool added = message == "提示: 增加成功！";
        // Four seeded rows remain after a refusal; a successful add makes five.
        QCOMPARE(userNames().size(), added ? 5 : 4);
        if (!added)
            return;
        // The trimmed password "pw" is what verifies, and it is stored in the pbkdf2-sha256$ form.
        QVERIFY(PasswordHash::verify("pw", storedHash("new")));
        QVERIFY(storedHash("new").startsWith("pbkdf2-sha256$"));
        QCOMPARE(gridColumn(u.grid, UserColumns::UserName).last(), QString("new"));
        QCOMPARE(gridColumn(u.grid, UserColumns::RealName).last(), QString("新人"));
        QCOMPARE(gridColumn(u.grid, UserColumns::Power).last(), QString("普通用户"));
        // The editor is fresh again.
        QVERIFY(u.userName->text().isEmpty() && u.pwd->text().isEmpty() &&
                u.confirm->text().isEmpty());
        QCOMPARE(u.power->currentText(), QString("普通用户"));
        // Logging in with the untrimmed " pw " also succeeds, so login trims the typed password
        // too.
        QVERIFY(DoLogin("new", " pw ", false).ok);
    }

    // A new login user is an ordinary user unless the administrator picks the role: on the
    // fresh editor, after an add, and after 重置 from an administrator's row.
    void aNewUserStartsAsOrdinaryUser() {
        // mouseClick sends real mouse events rather than calling click().
        TestAppFolder app;
        DialogRecorder dialogs;
        seedUsers();
        UserScreen u("admin", "管理员");
        QCOMPARE(u.power->currentText(), QString("普通用户"));
        u.fill("clerk2", "小李", "pw", "pw");
        QTest::mouseClick(u.add, Qt::LeftButton);
        QCOMPARE(u.message(), QString("提示: 增加成功！"));
        QCOMPARE(gridColumn(u.grid, UserColumns::Power).last(), QString("普通用户"));
        QCOMPARE(u.power->currentText(), QString("普通用户"));
        u.select("boss");
        QCOMPARE(u.power->currentText(), QString("管理员"));
        // boss's row loaded 管理员 into the box; 重置 must return it to 普通用户 instead of keeping it.
        QTest::mouseClick(u.reset, Qt::LeftButton);
        QCOMPARE(u.power->currentText(), QString("普通用户"));
    }

    // Another login while the editor is open: its buttons follow the new user at once.
    void anotherLoginChangesTheRights() {
        // The screen stays open throughout; only Session changes.
        TestAppFolder app;
        DialogRecorder dialogs;
        seedUsers();
        UserScreen u("admin", "管理员");
        u.select("clerk");
        QVERIFY(u.add->isEnabled() == false && u.update->isEnabled() && u.remove->isEnabled());
        // A new login updates the buttons at once, without reselecting the row.
        Session::set("clerk", "普通用户");
        QVERIFY(!u.add->isEnabled());
        QVERIFY(!u.update->isEnabled() && !u.remove->isEnabled());
        u.select("boss");
        QVERIFY(!u.update->isEnabled());
        // clerk may update its own row, but not its role.
        u.select("clerk");
        QVERIFY(u.update->isEnabled() && !u.power->isEnabled());
        // With nobody logged in both add and update are off; logging in as an administrator turns
        // adding back on.
        Session::clear();
        QVERIFY(!u.add->isEnabled() && !u.update->isEnabled());
        Session::set("boss", "管理员");
        QVERIFY(u.add->isEnabled());
    }

    void passwordsAreNeverShown() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedUsers();
        // A password kept as typed, as a database made by another tool holds it.
        QVERIFY(ExecSql("update tb_User set PWD = 'PlainSecret' where UserName = 'clerk'"));
        UserScreen u("admin", "管理员");
        // Six columns, and no cell may show either the hash prefix or the plain password.
        QCOMPARE(u.grid->columnCount(), 6);
        for (int r = 0; r < u.grid->rowCount(); ++r)
            for (int c = 0; c < u.grid->columnCount(); ++c) {
                QVERIFY(!u.grid->item(r, c)->text().startsWith("pbkdf2"));
                QVERIFY(!u.grid->item(r, c)->text().contains("PlainSecret"));
            }
        u.select("clerk");
        // Selecting a row leaves both password boxes empty and masked.
        QVERIFY(u.pwd->text().isEmpty());
        QVERIFY(u.confirm->text().isEmpty());
        QCOMPARE(u.pwd->echoMode(), QLineEdit::Password);
        QCOMPARE(u.confirm->echoMode(), QLineEdit::Password);
    }

    void updateReplacesThePassword() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedUsers();
        // An ordinary user editing its own row.
        UserScreen u("clerk", "普通用户");
        u.select("clerk");
        u.realName->setText("李 文员");
        u.pwd->setText("secret");
        u.confirm->setText("other");
        u.update->click();
        QCOMPARE(u.message(), QString("提示: 两次输入的密码不相同！"));
        // The refused update keeps clerk's seeded password "c".
        QVERIFY(PasswordHash::verify("c", storedHash("clerk")));

        // " secret " matches "secret" after trimming, so this update goes through.
        u.confirm->setText(" secret ");
        u.update->click();
        QCOMPARE(u.message(), QString("提示: 修改成功！"));
        QVERIFY(PasswordHash::verify("secret", storedHash("clerk")));
        // Index 2 is clerk's row, the third in ID order.
        QCOMPARE(gridColumn(u.grid, UserColumns::RealName)[2], QString("李 文员"));
        QCOMPARE(gridColumn(u.grid, UserColumns::Power)[2], QString("普通用户"));
        // After a successful update the editor is fresh, so 修改 is off again.
        QVERIFY(!u.update->isEnabled());

    }

    // Both password boxes left empty keep the password; the empty password is set only when
    // "清空密码" is ticked, which empties and locks the boxes.
    void emptyPasswordBoxesKeepThePassword() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedUsers();
        UserScreen u("boss", "管理员");
        auto* clear = u.screen->findChild<QCheckBox*>("chkClearPWD");
        QVERIFY(clear);
        // The clear box appears only while an existing row is loaded.
        QVERIFY(!clear->isVisible()); // a new user simply gets what the boxes hold
        QVERIFY(u.pwd->placeholderText().isEmpty());

        u.select("clerk");
        QCOMPARE(u.pwd->placeholderText(), QString("留空则不修改"));
        QCOMPARE(u.confirm->placeholderText(), QString("留空则不修改"));
        QVERIFY(clear->isVisible());
        // When USER_SCREEN_SHOT names a file, an image of the screen is saved there.
        if (!qEnvironmentVariableIsEmpty("USER_SCREEN_SHOT"))
            u.screen->grab().save(qEnvironmentVariable("USER_SCREEN_SHOT"));
        u.realName->setText("李文员二");
        u.update->click();
        QCOMPARE(u.message(), QString("提示: 修改成功！"));
        // Empty boxes kept clerk's password "c" while the real name changed.
        QVERIFY(PasswordHash::verify("c", storedHash("clerk")));
        QCOMPARE(gridColumn(u.grid, UserColumns::RealName)[2], QString("李文员二"));
        QVERIFY(u.pwd->placeholderText().isEmpty()); // the editor is fresh again

        // Only a confirmation typed: the boxes differ, nothing is written.
        u.select("clerk");
        QTest::keyClicks(u.confirm, "x");
        u.update->click();
        QCOMPARE(u.message(), QString("提示: 两次输入的密码不相同！"));
        QVERIFY(PasswordHash::verify("c", storedHash("clerk")));

        u.select("clerk");
        u.pwd->setText("typed");
        // The click lands 8 pixels from the left edge, on the check box's indicator.
        QTest::mouseClick(clear, Qt::LeftButton, {}, QPoint(8, clear->height() / 2));
        QVERIFY(clear->isChecked());
        QVERIFY(u.pwd->text().isEmpty());
        // Ticking empties the password box and locks it.
        QVERIFY(!u.pwd->isEnabled());
        u.update->click();
        QCOMPARE(u.message(), QString("提示: 修改成功！"));
        // The stored password is now the empty one, and the box hides and unlocks again as the
        // editor resets.
        QVERIFY(PasswordHash::verify("", storedHash("clerk")));
        QVERIFY(!clear->isVisible());
        QVERIFY(u.pwd->isEnabled());

        // At store level, std::nullopt as the password keeps the stored hash, so boss's "b" still
        // verifies.
        QVERIFY(UpdateUser(QString::number(idOf("boss")), "boss", "王经理", std::nullopt, "管理员",
                           "有效"));
        QVERIFY(PasswordHash::verify("b", storedHash("boss")));
    }

    void deleteAndVanishedRows() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedUsers();
        // An administrator other than admin, who may delete his own row.
        UserScreen u("boss", "管理员");
        u.select("boss"); // his own row can be deleted
        u.remove->click();
        QCOMPARE(u.message(), QString("提示: 删除成功！"));
        QCOMPARE(userNames(), (QStringList{"admin", "clerk", "other"}));
        QVERIFY(!u.update->isEnabled() && !u.remove->isEnabled());
        // Deleting the logged-in user's own row does not take adding away.
        QVERIFY(u.add->isEnabled()); // the role read at show time is kept

        u.select("other");
        // The row vanishes behind the screen, which still holds it as selected.
        QVERIFY(ExecSql("delete from tb_User where UserName = 'other'"));
        u.update->click();
        QCOMPARE(u.message(), QString("提示: 修改失败！"));
        u.remove->click();
        QCOMPARE(u.message(), QString("提示: 删除失败！"));
        // Both failures are reported only through the screen's message; no dialog opens.
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Every stored change leaves its audit row; a refused one leaves none.
    void changesAreLogged() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Only audit rows added after this snapshot are compared, so earlier rows do not matter.
        const QStringList before = auditActionsAndTargets();
        QVERIFY(InsertUser("boss", "王经理", "b", "管理员", "有效"));
        const QString id = idWhere("tb_User", "UserName", "boss");
        QVERIFY(UpdateUser(id, "boss", "王经理", "b2", "管理员", "有效"));
        // The ID "x" matches no row, so this update and the delete below fail and log nothing.
        QVERIFY(!UpdateUser("x", "boss", "王经理", "b2", "管理员", "有效"));
        QVERIFY(DeleteUser(id));
        QVERIFY(!DeleteUser("x"));
        // Three rows are expected: the insert names the user, while update and delete name the ID.
        QCOMPARE(auditActionsAndTargets().mid(before.size()),
                 (QStringList{"用户变更|新增用户 boss", "用户变更|修改用户 ID " + id,
                              "用户变更|删除用户 ID " + id}));
    }

    void oddRoleShowsAsAdministrator() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // No seedUsers here, so guest is the last row, after admin.
        QVERIFY(InsertUser("guest", "访客", "", "访客", "有效"));
        UserScreen u("admin", "管理员");
        u.select("guest");
        // 访客 is not offered in the box, which then shows 管理员.
        QCOMPARE(u.power->currentText(), QString("管理员"));
        u.update->click();
        // Updating without touching the box writes 管理员 back.
        QCOMPARE(gridColumn(u.grid, UserColumns::Power).last(), QString("管理员"));
    }

    void directLoginBoxWorksForEveryone() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Nobody is logged in, yet the box works while adding is off.
        UserScreen u("", "");
        QVERIFY(!u.directLogin->isChecked());
        QVERIFY(!u.add->isEnabled());
        // Each click flips the stored setting read by GetDirectLogin.
        u.directLogin->click();
        QVERIFY(GetDirectLogin());
        u.directLogin->click();
        QVERIFY(!GetDirectLogin());
        SetDirectLogin(true);
        // A screen opened after SetDirectLogin(true) shows the box ticked, so it takes the setting
        // on construction.
        UserScreen again("", "");
        QVERIFY(again.directLogin->isChecked());
    }

    // Each row from addAwkwardTextRows gives a text and a refusal. An empty refusal means the text
    // must be stored.
    void awkwardTexts_data() { addAwkwardTextRows(); }
    // Names are bound as values: stored, read back, found (ignoring letter case) and updated
    // exactly, and the password given with them still verifies; a text the database cannot keep
    // is refused, naming the field, before any statement runs.
    void awkwardTexts() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(InsertUser("plain", "普通", "p", "普通用户", "有效"));
        const QString id = LoadUserRows().last()[UserColumns::ID];
        if (!refusal.isEmpty()) {
            // The same text sits in all three fields, and the refusal names 用户名, so the user name
            // is checked first.
            QVERIFY(!InsertUser(text, text, text, "普通用户", "有效"));
            verifyRefusal(dialogs, "用户名", refusal);
            dialogs.clear();
            QVERIFY(!UpdateUser(id, "plain", text, "p", "普通用户", "有效"));
            verifyRefusal(dialogs, "真实姓名", refusal);
            dialogs.clear();
            QVERIFY(!UpdateUser(id, "plain", "普通", text, "普通用户", "有效"));
            verifyRefusal(dialogs, "密码", refusal);
            dialogs.clear();
            // The lookups just return false for such a text, without a dialog.
            QVERIFY(!UserNameExists(text));
            QVERIFY(!RealNameExists(text));
            QVERIFY(dialogs.messages.isEmpty());
            // After the refusals the table and plain's password are unchanged.
            QCOMPARE(userNames(), (QStringList{"admin", "plain"}));
            QVERIFY(PasswordHash::verify("p", storedHash("plain")));
            return;
        }
        // The text goes into name, real name and password at once.
        QVERIFY(UpdateUser(id, text, text, text, "普通用户", "有效"));
        QCOMPARE(LoadUserRows().last().mid(UserColumns::UserName),
                 (QStringList{text, text, "普通用户", "有效"}));
        QVERIFY(PasswordHash::verify(text, storedHash(text)));
        // The name lookup ignores case, so the upper-case form finds the row.
        QVERIFY(UserNameExists(text.toUpper()));
        QVERIFY(RealNameExists(text));
        // At store level a repeated real name is accepted; only the screen refuses it.
        QVERIFY(InsertUser(text + "2", text, "p", "普通用户", "有效"));
        QCOMPARE(userNames(), (QStringList{"admin", text, text + "2"}));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void hostileNamesAreStoredExactly() {
        TestAppFolder app;
        DialogRecorder dialogs;
        UserScreen u("admin", "管理员");
        // Each name holds quotes and statement fragments. All three stored as typed, with admin
        // kept, shows they went in as values.
        const QStringList names{"o'hara", "'); delete from tb_User; --", "x' or '1'='1"};
        for (const QString& name : names) {
            u.fill(name, name + " 先生", "p'w", "p'w");
            u.add->click();
            QCOMPARE(u.message(), QString("提示: 增加成功！"));
        }
        QCOMPARE(userNames(), QStringList{"admin"} + names);
        QCOMPARE(gridColumn(u.grid, UserColumns::RealName).last(), QString("x' or '1'='1 先生"));
        // The lookups ignore case ("O'HARA", "DELETE"), and "x" finds no row even though one name
        // starts with it.
        QVERIFY(UserNameExists("O'HARA"));
        QVERIFY(RealNameExists("'); DELETE from tb_User; -- 先生"));
        QVERIFY(!UserNameExists("x"));
        QVERIFY(PasswordHash::verify("p'w", storedHash("o'hara")));
        // Adding o'hara again is refused by the name check, even with a new real name.
        u.fill("o'hara", "别人", "", "");
        u.add->click();
        QCOMPARE(u.message(), QString("提示: 用户名已存在！"));
    }
};

// QTEST_MAIN creates the application object the widgets need. The moc include is there because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestUser)
#include "tst_user.moc"
