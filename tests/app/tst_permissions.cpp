#include "TestSupport.h"
#include "app/Permissions.h"

#include <QtTest>

using Permissions::UserRowRights;
Q_DECLARE_METATYPE(UserRowRights)

class TestPermissions : public QObject {
    Q_OBJECT

private slots:
    // Receipt editing and deleting, restore and adding users need exactly "管理员".
    void administratorOnlyRules_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << "管理员" << true;
        QTest::newRow("ordinary user") << "普通用户" << false;
        QTest::newRow("nobody logged in") << "" << false;
        QTest::newRow("trailing blank") << "管理员 " << false;
        QTest::newRow("leading blank") << " 管理员" << false;
        QTest::newRow("user name, not a role") << "admin" << false;
        QTest::newRow("other text") << "Administrator" << false;
    }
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

    void refusalShowsTheHelpText() {
        DialogRecorder dialogs;
        QVERIFY(Permissions::CheckOrHint(true));
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(!Permissions::CheckOrHint(false));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("提示"));
        QCOMPARE(dialogs.messages[0].text, kHelpText);
        QVERIFY(kHelpText.startsWith("1、普通用户、未登录\r\n"));
        QVERIFY(kHelpText.contains("   （2） 打  √:  下次直接进入系统，无须登录\r\n"));
    }

    // Every row of the user editor's table: {role and status editable, change, delete}.
    void rightsOnUserRow_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("row");
        QTest::addColumn<UserRowRights>("rights");
        const UserRowRights none{false, false, false};
        const UserRowRights all{true, true, true};
        const UserRowRights changeOnly{false, true, false};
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
