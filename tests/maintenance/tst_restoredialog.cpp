/*
 * Drives RestoreDatabase through the real Qt dialogs with Chinese texts installed. A polling timer
 * answers the confirmation box with Yes. It then reads the file dialog's directory, column headers
 * and rows, and closes the dialog with Escape. The test checks that the dialog opens in the backup
 * folder and lists just the subfolder and the .bak file in Chinese. Cancelling must not end the
 * program.
 */
#include "TestSupport.h"
#include "app/Session.h"
#include "app/ui/AppApplication.h"
#include "maintenance/DatabaseMaintenance.h"
#include "storage/AppPaths.h"
#include "storage/ui/QtDialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTreeView>
#include <QtTest>
#include <functional>

// 还原数据库 through the real dialogs: the confirmation, then Qt's own file dialog, which opens
// in the backup folder and writes its list in Chinese.
namespace {

// Calls `handle` with each modal window as it comes up, until it returns false.
void whileModal(const std::function<bool(QWidget*)>& handle) {
    // Parented to the application so it keeps firing after whileModal returns, while
    // RestoreDatabase runs its own modal loops; only a false answer from handle deletes it.
    auto* timer = new QTimer(qApp);
    QWidget* handled = nullptr;
    // handled is captured by value and the lambda is mutable, so the copy persists between ticks
    // and a window still up on the next tick is not handled twice.
    QObject::connect(timer, &QTimer::timeout, [timer, handle, handled]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled)
            return;
        handled = modal;
        if (!handle(modal))
            timer->deleteLater();
    });
    timer->start(50);
}

// Joins each row's cells with '|', so an empty size cell shows as "||", as in "旧备份||文件夹|date".
QStringList rowTexts(QTreeView* view) {
    QStringList rows;
    const QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
            cells << model->index(r, c, view->rootIndex()).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

class TestRestoreDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(UseChineseTexts(*qApp)); }

    void fileDialogOpensInTheBackupFolderInChinese() {
        TestAppFolder app;
        // One subfolder and one .bak file of 5000 bytes; 5000 / 1024 ≈ 4.88, shown as "4.9 KB".
        QVERIFY(QDir().mkpath(app.backupDir() + "/旧备份"));
        QFile backup(app.backupDir() + "/Data_2024-12-13-101010.bak");
        QVERIFY(backup.open(QIODevice::WriteOnly));
        backup.write(QByteArray(5000, 'x'));
        backup.close();
        QtDialogs dialogs;
        Dialogs::install(&dialogs);
        Session::set("admin", "管理员");
        int endings = 0;
        SetEndProgramHandler([&] { ++endings; });

        QString directory;
        QStringList headers;
        QStringList rows;
        whileModal([&](QWidget* modal) {
            // The confirmation comes first; returning true keeps the timer polling for the file
            // dialog.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                return true;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Any other modal window stops the polling untouched.
            if (!dialog)
                return false;
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            // The list fills asynchronously; a timeout only warns, so the comparisons below report
            // the failure.
            if (!QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) == 2; }))
                qWarning("the file list did not load");
            directory = dialog->directory().absolutePath();
            for (int c = 0; c < view->model()->columnCount(); ++c)
                headers << view->model()->headerData(c, Qt::Horizontal).toString();
            rows = rowTexts(view);
            dialog->setViewMode(QFileDialog::Detail);
            dialog->resize(640, 400);
            const QString shots = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                dialog->grab().save(shots + "/restore-file-dialog.png");
            // Escape cancels, so RestoreDatabase gets no file; returning false deletes the timer.
            QTest::keyClick(dialog, Qt::Key_Escape);
            return false;
        });
        RestoreDatabase();
        // Clears the global dialogs, session and end handler so nothing leaks into later tests.
        Dialogs::install(nullptr);
        Session::clear();
        SetEndProgramHandler({});

        QCOMPARE(endings, 0);
        QCOMPARE(directory, app.backupDir());
        QCOMPARE(headers, (QStringList{"名称", "体积", "类型", "修改日期"}));
        QCOMPARE(rows.size(), 2);
        // Both entries were made during this test, so their modified date is today in the short
        // locale format.
        const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        const QString folderRow = rows.filter("旧备份").value(0);
        QVERIFY2(folderRow.startsWith("旧备份||文件夹|" + today), qPrintable(folderRow));
        const QString fileRow = rows.filter(".bak").value(0);
        QVERIFY2(fileRow.startsWith("Data_2024-12-13-101010.bak|4.9 KB|备份文件|" + today),
                 qPrintable(fileRow));
        // Apart from file names and the size unit, no Latin words (Folder, KiB, Dec).
        for (const QString& row : rows)
            QVERIFY2(!row.section(u'|', 1).remove("KB").contains(QRegularExpression("[A-Za-z]")),
                     qPrintable(row));
    }
};

QTEST_MAIN(TestRestoreDialog)
#include "tst_restoredialog.moc"
