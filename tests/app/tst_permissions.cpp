/*
 * Checks the administrator rules in Permissions against role strings and the current Session. Each
 * data-driven pair feeds rows through QFETCH: the six administrator-only predicates get one role,
 * the refusal test runs every Right through Allowed and Check and reads the boxes a DialogRecorder
 * collects, and RightsOnUserRow is checked for each pairing of logged-in role, user name and row
 * name. Check takes no role, so the test sets the session before each call, and it clears the
 * session at its end.
 */
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"

#include <QtTest>

using Permissions::UserRowRights;
// Registering the struct as a metatype is what lets addColumn<UserRowRights> and QFETCH carry it
// as a column of the table-driven test.
Q_DECLARE_METATYPE(UserRowRights)

class TestPermissions : public QObject {
    Q_OBJECT

private slots:
    // Receipt editing and deleting, restore and adding users need exactly "管理员".
    void administratorOnlyRules_data() {
        // The comparison is on the exact text: the blank, empty and lookalike rows below all
        // expect refusal, so a role is neither trimmed nor matched without regard to case, and a
        // user name such as admin is not a role.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << "管理员" << true;
        QTest::newRow("ordinary user") << "普通用户" << false;
        // An empty role stands for no one logged in and must be refused like any other text that
        // is not exactly the administrator role.
        QTest::newRow("nobody logged in") << "" << false;
        QTest::newRow("trailing blank") << "管理员 " << false;
        QTest::newRow("leading blank") << " 管理员" << false;
        QTest::newRow("user name, not a role") << "admin" << false;
        QTest::newRow("other text") << "Administrator" << false;
    }
    // One role drives all six predicates and each must give the row's single expected value, so
    // any predicate that differs from IsAdministrator for some role fails that row.
    void administratorOnlyRules() {
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        QCOMPARE(Permissions::IsAdministrator(role), allowed);
        QCOMPARE(Permissions::CanEditReceipt(role), allowed);
        QCOMPARE(Permissions::CanDeleteReceipt(role), allowed);
        QCOMPARE(Permissions::CanDeleteAllReceipts(role), allowed);
        QCOMPARE(Permissions::CanRestoreDatabase(role), allowed);
        QCOMPARE(Permissions::CanAddUser(role), allowed);
    }

    // A refusal names the action and says an administrator can do it; every right of the
    // table is an administrator's.
    void refusalNamesTheAction_data() {
        // The right travels as an int and is turned back with Permissions::Right(right), so the
        // enum needs no metatype registration of its own.
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("action");
        using R = Permissions::Right;
        QTest::newRow("edit") << int(R::EditReceipt) << "修改收据";
        QTest::newRow("void") << int(R::VoidReceipt) << "作废收据";
        QTest::newRow("undo void") << int(R::UndoVoidReceipt) << "恢复作废的收据";
        QTest::newRow("delete") << int(R::DeleteReceipt) << "删除收据";
        QTest::newRow("delete all") << int(R::DeleteAllReceipts) << "删除所有收据";
        QTest::newRow("restore") << int(R::RestoreDatabase) << "还原数据库";
        QTest::newRow("move") << int(R::MoveDatabaseToServer) << "迁移到服务器";
        QTest::newRow("add user") << int(R::AddUser) << "增加用户";
        QTest::newRow("audit log") << int(R::ViewAuditLog) << "查看操作日志";
    }
    void refusalNamesTheAction() {
        QFETCH(int, right);
        QFETCH(QString, action);
        const auto r = Permissions::Right(right);
        DialogRecorder dialogs;
        // Three refused roles, one of them with a trailing blank; the session gets the same role
        // that Allowed is given, so both calls judge the same text.
        for (const QString role : {"", "普通用户", "管理员 "}) {
            Session::set("someone", role);
            QVERIFY(!Permissions::Allowed(r, role));
            QVERIFY(!Permissions::Check(r));
        }
        // Six refusing calls but exactly three boxes: only Check shows a refusal, one box per
        // call, and Allowed shows nothing.
        QCOMPARE(dialogs.messages.size(), 3);
        for (const auto& message : dialogs.messages) {
            QCOMPARE(message.caption, QString("提示"));
            QCOMPARE(message.text, action + "需要管理员权限，请用管理员账号登录。");
        }
        // With the exact administrator role both calls allow, and the count staying at three shows
        // an allowed Check opens no box.
        Session::set("boss", "管理员");
        QVERIFY(Permissions::Allowed(r, "管理员"));
        QVERIFY(Permissions::Check(r));
        QCOMPARE(dialogs.messages.size(), 3);
        // Clearing keeps this row's logged-in administrator from reaching later tests that read
        // the session.
        Session::clear();
    }

    void helpText() {
        // The text uses \r\n line ends and fixed inner spacing, so a change of layout or line
        // ending fails these checks.
        QVERIFY(kHelpText.startsWith("1、普通用户、未登录\r\n"));
        QVERIFY(kHelpText.contains("   （2） 打  √:  下次直接进入系统，无须登录\r\n"));
    }

    // Every row of the user editor's table: {role and status editable, change, delete}.
    void rightsOnUserRow_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("row");
        QTest::addColumn<UserRowRights>("rights");
        // The braces fill the fields in the order the comparison below reads them:
        // roleAndStatusEditable, canUpdate, canDelete.
        const UserRowRights none{false, false, false};
        const UserRowRights all{true, true, true};
        const UserRowRights changeOnly{false, true, false};
        // The admin account's own row is matched without regard to case (admin against Admin,
        // ADMIN against admin) and only allows a change; another administrator gets nothing on
        // that row in any case but everything on other rows and its own.
        QTest::newRow("admin on admin") << "管理员"
                                        << "admin"
                                        << "admin" << changeOnly;
        QTest::newRow("ADMIN spelled otherwise on admin") << "管理员"
                                                          << "ADMIN"
                                                          << "admin" << changeOnly;
        QTest::newRow("admin on Admin row") << "管理员"
                                            << "admin"
                                            << "Admin" << changeOnly;
        QTest::newRow("admin on other") << "管理员"
                                        << "admin"
                                        << "clerk" << all;
        QTest::newRow("other administrator on admin") << "管理员"
                                                      << "boss"
                                                      << "admin" << none;
        QTest::newRow("other administrator on ADMIN row") << "管理员"
                                                          << "boss"
                                                          << "ADMIN" << none;
        QTest::newRow("other administrator on own row") << "管理员"
                                                        << "boss"
                                                        << "boss" << all;
        QTest::newRow("other administrator on other") << "管理员"
                                                      << "boss"
                                                      << "clerk" << all;
        // An ordinary user may only change a row whose name matches its own exactly: Clerk against
        // clerk gives nothing, and a user named admin gets the same change-only right on the admin
        // row.
        QTest::newRow("ordinary user on own row") << "普通用户"
                                                  << "clerk"
                                                  << "clerk" << changeOnly;
        QTest::newRow("ordinary user, own row in other case") << "普通用户"
                                                              << "clerk"
                                                              << "Clerk" << none;
        QTest::newRow("ordinary user on other") << "普通用户"
                                                << "clerk"
                                                << "other" << none;
        QTest::newRow("ordinary user on admin") << "普通用户"
                                                << "clerk"
                                                << "admin" << none;
        QTest::newRow("ordinary user named admin on admin") << "普通用户"
                                                            << "admin"
                                                            << "admin" << changeOnly;
        // With no one logged in nothing is allowed, even on a row whose name is as empty as the
        // user's, and an unknown role gets nothing even on its own row.
        QTest::newRow("nobody on admin") << ""
                                         << ""
                                         << "admin" << none;
        QTest::newRow("nobody on a row with empty name") << ""
                                                         << ""
                                                         << "" << none;
        QTest::newRow("unknown role on own row") << "访客"
                                                 << "guest"
                                                 << "guest" << none;
    }
    // Each field is compared on its own, so a failing row names the one right that differs.
    void rightsOnUserRow() {
        QFETCH(QString, role);
        QFETCH(QString, user);
        QFETCH(QString, row);
        QFETCH(UserRowRights, rights);
        const UserRowRights actual = Permissions::RightsOnUserRow(role, user, row);
        QCOMPARE(actual.roleAndStatusEditable, rights.roleAndStatusEditable);
        QCOMPARE(actual.canUpdate, rights.canUpdate);
        QCOMPARE(actual.canDelete, rights.canDelete);
    }
};

QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
