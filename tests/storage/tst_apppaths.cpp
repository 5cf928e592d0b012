/*
 * Tests how AppPaths chooses the data folder. A Data folder beside the executable is used as it
 * stands. When that folder is absent and a delivered copy exists under the install prefix, the
 * layout counts as installed: the folder under the XDG data home is used, and layOutUserData fills
 * it from the delivered copy. init copies the pristine Data into the prefix and points AppPaths at
 * the temporary executable folder and data home. cleanup clears both overrides and empties the
 * root, so every test starts from the same tree.
 */
#include "storage/AppPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {
// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Parent folders are made first. A failing QVERIFY returns only from this helper, but the test is
// still marked failed.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}
// The mode is masked to the permission and special bits. The result is -1 when stat fails, so a
// missing path never matches 0600 or 0700.
int unixMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
// Paths are relative to the folder and keep their leading slash: a file "<folder>/Template/a"
// gives "/Template/a". Sorting lets two trees be compared as lists.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size());
    files.sort();
    return files;
}
// Each copied file's folder is made first, because QFile::copy does not create folders.
void copyTree(const QString& from, const QString& to) {
    for (const QString& rel : filesBelow(from)) {
        QDir().mkpath(QFileInfo(to + rel).path());
        QVERIFY(QFile::copy(from + rel, to + rel));
    }
}
} // namespace

// A temporary root holding an install prefix (<root>/usr/bin for the executable, the delivered
// Data folder under <root>/usr/share/receiptdesk) and a home folder's XDG data folder.
class TestAppPaths : public QObject {
    Q_OBJECT
    QTemporaryDir root;
    QString exeDir() const { return root.filePath("usr/bin"); }
    QString delivered() const { return root.filePath("usr/share/receiptdesk/Data"); }
    QString dataHome() const { return root.filePath("home/.local/share"); }
    // This is the folder an installed copy is expected to use: the data home plus
    // "receiptdesk/Data".
    QString userData() const { return dataHome() + "/receiptdesk/Data"; }

private slots:
    // The delivered copy must exist before AppPaths is asked anything, since its presence decides
    // the installed layout.
    void init() {
        QVERIFY(root.isValid());
        QDir().mkpath(exeDir());
        copyTree(QStringLiteral(PRISTINE_DATA_DIR), delivered());
        AppPaths::setAppDir(exeDir());
        AppPaths::setDataHome(dataHome());
    }
    // removeRecursively also removes the root folder itself, so it is made again for the next
    // test.
    void cleanup() {
        AppPaths::setAppDir(QString());
        AppPaths::setDataHome(QString());
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
    }

    void dataBesideTheExecutableIsUsedAsIs_data() {
        QTest::addColumn<bool>("withDelivered");
        QTest::newRow("build folder") << false;
        QTest::newRow("build folder under a prefix with a delivered copy") << true;
    }
    // In both rows the folder beside the executable wins. Nothing is laid out, and the data home
    // is never created.
    void dataBesideTheExecutableIsUsedAsIs() {
        QFETCH(bool, withDelivered);
        if (!withDelivered)
            QVERIFY(QDir(delivered()).removeRecursively());
        const QString beside = exeDir() + "/Data";
        writeFile(beside + "/Config.ini", "[Main]\n");

        QVERIFY(!AppPaths::isInstalledLayout());
        QCOMPARE(AppPaths::dataDir(), beside);
        QCOMPARE(AppPaths::databaseFile(), beside + "/Data.db");
        QCOMPARE(AppPaths::layOutUserData(), QString());
        QVERIFY(!QFileInfo::exists(dataHome()));
    }

    // With no Data folder anywhere, dataDir still names the one beside the executable, not the
    // user folder.
    void withoutAnyDataFolderTheBuildFolderIsNamed() {
        QVERIFY(QDir(delivered()).removeRecursively());
        QVERIFY(!AppPaths::isInstalledLayout());
        QCOMPARE(AppPaths::dataDir(), exeDir() + "/Data");
        QCOMPARE(AppPaths::layOutUserData(), QString());
        QVERIFY(!QFileInfo::exists(dataHome()));
    }

    // The copy must match the delivered files byte for byte. Files must be 0600 and every folder
    // on the way 0700, the receiptdesk parent included.
    void installedCopyLaysOutAPrivateUserFolder() {
        QVERIFY(AppPaths::isInstalledLayout());
        QCOMPARE(AppPaths::dataDir(), userData());
        QCOMPARE(AppPaths::configFile(), userData() + "/Config.ini");
        QCOMPARE(AppPaths::templateDir(), userData() + "/Template");

        QCOMPARE(AppPaths::layOutUserData(), QString());

        const QStringList files = filesBelow(delivered());
        QVERIFY(files.contains("/Data.db"));
        QVERIFY(files.contains("/Config.ini"));
        QCOMPARE(filesBelow(userData()), files);
        for (const QString& rel : files) {
            QCOMPARE(readAll(userData() + rel), readAll(delivered() + rel));
            QCOMPARE(unixMode(userData() + rel), 0600);
        }
        QCOMPARE(unixMode(dataHome() + "/receiptdesk"), 0700);
        QCOMPARE(unixMode(userData()), 0700);
        QCOMPARE(unixMode(userData() + "/Template"), 0700);
    }

    // A database, a config with mode 0644 and one edited template are placed before the layout
    // runs.
    void existingUserFilesAreNeverTouched() {
        writeFile(userData() + "/Data.db", "the clerk's receipts");
        writeFile(userData() + "/Config.ini", "[Main]\nReceiptNOPreCustom=LS\n");
        QVERIFY(QFile::setPermissions(userData() + "/Config.ini",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther));
        const QStringList templates = filesBelow(delivered() + "/Template");
        QVERIFY(!templates.isEmpty());
        writeFile(userData() + "/Template" + templates.first(), "an edited template");

        // A second run must also leave the user's files as they are.
        for (int start = 0; start < 2; ++start)
            QCOMPARE(AppPaths::layOutUserData(), QString());

        QCOMPARE(readAll(userData() + "/Data.db"), QByteArray("the clerk's receipts"));
        QCOMPARE(readAll(userData() + "/Config.ini"),
                 QByteArray("[Main]\nReceiptNOPreCustom=LS\n"));
        QCOMPARE(unixMode(userData() + "/Config.ini"), 0644);
        QCOMPARE(readAll(userData() + "/Template" + templates.first()),
                 QByteArray("an edited template"));
        // What was missing is laid out: the other templates and the pictures.
        QCOMPARE(filesBelow(userData()), filesBelow(delivered()));
        QCOMPARE(readAll(userData() + "/Template" + templates.last()),
                 readAll(delivered() + "/Template" + templates.last()));
    }

    // The first call lays out everything. Removing the database and calling again brings back a
    // fresh 0600 copy of the delivered one.
    void aDeletedDatabaseComesBackFresh() {
        QCOMPARE(AppPaths::layOutUserData(), QString());
        QVERIFY(QFile::remove(AppPaths::databaseFile()));
        QCOMPARE(AppPaths::layOutUserData(), QString());
        QCOMPARE(readAll(AppPaths::databaseFile()), readAll(delivered() + "/Data.db"));
        QCOMPARE(unixMode(AppPaths::databaseFile()), 0600);
    }

    // A plain file stands where the receiptdesk folder belongs, so no folder can be made. The
    // returned problem names the user data folder, and the blocking file keeps its bytes.
    void aFolderThatCannotBeMadeIsReported() {
        writeFile(dataHome() + "/receiptdesk", "a file where the folder belongs");
        const QString problem = AppPaths::layOutUserData();
        QVERIFY2(problem.contains(userData()), qPrintable(problem));
        QCOMPARE(readAll(dataHome() + "/receiptdesk"),
                 QByteArray("a file where the folder belongs"));
    }

    void theUsersDataFolderIsUnderTheXdgDataFolder_data() {
        QTest::addColumn<QByteArray>("xdgDataHome");
        QTest::addColumn<QString>("expected"); // below the root
        QTest::newRow("default") << QByteArray() << "home/.local/share/receiptdesk/Data";
        QTest::newRow("XDG_DATA_HOME set") << QByteArray("xdg") << "xdg/receiptdesk/Data";
    }
    // The data home override is cleared, so AppPaths falls back to HOME and XDG_DATA_HOME. The
    // environment is restored before QCOMPARE, because a failing compare returns at once.
    void theUsersDataFolderIsUnderTheXdgDataFolder() {
        QFETCH(QByteArray, xdgDataHome);
        QFETCH(QString, expected);
        const QByteArray home = qgetenv("HOME");
        const QByteArray xdg = qgetenv("XDG_DATA_HOME");
        const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(root.filePath("home")));
        if (xdgDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(xdgDataHome)));
        AppPaths::setDataHome(QString());

        const QString dataDir = AppPaths::dataDir();

        qputenv("HOME", home);
        if (hadXdg)
            qputenv("XDG_DATA_HOME", xdg);
        else
            qunsetenv("XDG_DATA_HOME");
        QCOMPARE(dataDir, root.filePath(expected));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
