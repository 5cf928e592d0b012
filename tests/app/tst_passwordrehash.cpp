#include "TestSupport.h"
#include "app/Login.h"
#include "app/PasswordHash.h"
#include "storage/ADOHelper.h"

#include <QtTest>

// Password hashes are made at the current iteration count; one made with fewer iterations
// still lets its user in and is made anew at that login. The tests lower the count (a hash at
// the real count takes about a second) and raise it between making and logging in.
namespace {

void addUser(const QString& name, const QString& password) {
    QVERIFY(ExecSql(QStringLiteral("insert into tb_User(UserName,RealName,PWD,Power,Status) "
                                   "values(?,'测试用户',?,'普通用户','有效')"),
                    {name, PasswordHash::make(password)}));
}

QString storedHash(const QString& name) {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select PWD from tb_User where UserName=?"), QVariantList{name});
    return query.RecordCount() == 1 ? query.AsString(QStringLiteral("PWD")) : QString();
}

QString iterationsOf(const QString& hash) {
    return hash.section('$', 1, 1);
}

} // namespace

class TestPasswordRehash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void cleanup() { PasswordHash::setIterationsForTesting(1000); }

    void olderHashRehashedAtLogin() {
        TestAppFolder app;
        DialogRecorder dialogs;
        PasswordHash::setIterationsForTesting(1000);
        addUser("clerk", "Secret1");
        addUser("other", "Secret2");
        const QString clerkBefore = storedHash("clerk");
        const QString otherBefore = storedHash("other");
        QCOMPARE(iterationsOf(clerkBefore), QString("1000"));

        PasswordHash::setIterationsForTesting(2000);
        QVERIFY(PasswordHash::needsRehash(clerkBefore));
        // A wrong password changes nothing.
        QVERIFY(!DoLogin("other", "wrong", false).ok);
        QCOMPARE(storedHash("other"), otherBefore);

        QVERIFY(DoLogin("clerk", "Secret1", false).ok);
        const QString clerkAfter = storedHash("clerk");
        QCOMPARE(iterationsOf(clerkAfter), QString("2000"));
        QVERIFY(clerkAfter != clerkBefore);
        QVERIFY(PasswordHash::verify("Secret1", clerkAfter));
        QVERIFY(!PasswordHash::needsRehash(clerkAfter));

        // A hash at the current count stays as it is.
        QVERIFY(DoLogin("clerk", "Secret1", false).ok);
        QCOMPARE(storedHash("clerk"), clerkAfter);
        QCOMPARE(storedHash("other"), otherBefore);
    }

    // The normal count; the delivered administrator's older hash is made anew at its login.
    void currentCount() {
        PasswordHash::setIterationsForTesting(0);
        const QString hash = PasswordHash::make("x");
        QCOMPARE(iterationsOf(hash), QString("600000"));
        QVERIFY(PasswordHash::verify("x", hash));
        QVERIFY(!PasswordHash::needsRehash(hash));
        QVERIFY(PasswordHash::needsRehash(
            "pbkdf2-sha256$20000$UmVjZWlwdERlc2tBZG1pbg==$DfstcQT6uGjTZBx65fqvTnbWt45xSL125kETsgcwh38="));
        QVERIFY(!PasswordHash::needsRehash("plain text"));
    }
};

QTEST_MAIN(TestPasswordRehash)
#include "tst_passwordrehash.moc"
