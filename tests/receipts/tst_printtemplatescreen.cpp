/*
 * Tests the receipt-template screen made through ScreenRegistry. The screen lists template files
 * as a numbered two-column grid, relists them only on a refresh, asks the desktop to open the
 * template folder, and runs the report designer on a double-clicked row. Each test builds a
 * TestAppFolder and a DialogRecorder before the screen, so the templates and any message boxes
 * come from these fixtures. A test that swaps in a designer runner relies on cleanup to clear it,
 * so no later test calls a lambda holding references into a finished test's frame.
 */
#include "TestSupport.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/SearchFileHelper.h"
#include "receipts/ui/TfrmTemplate.h"
#include "report/ReportXml.h"
#include "report/ui/ReportDesigner.h"

#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// Receives what the screen asks the system's file manager to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Taking the "file" scheme sends every local-path open request to open() rather than to the
    // system, and the destructor gives the scheme back so later tests open nothing.
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

namespace {
// A failing QVERIFY returns only from this helper, so the calling test goes on and fails at its
// next check; the default content keeps the file non-empty.
void touch(const QString& path, const QByteArray& content = "x") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

class TestTemplateScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, failed ones too, so an empty runner is always restored.
    void cleanup() { report::SetDesignerRunner({}); }

    void listsTheShippedTemplates() {
        TestAppFolder app;
        DialogRecorder dialogs;
        std::unique_ptr<QWidget> form(ScreenRegistry::create(ScreenKind::Template));
        QCOMPARE(form->windowTitle(), QString("修改收据模板"));
        auto* sg = form->findChild<QTableWidget*>("sg");
        QCOMPARE(sg->toolTip(), QString("双击修改"));
        QCOMPARE(sg->horizontalHeaderItem(0)->text(), QString("序号"));
        QCOMPARE(sg->horizontalHeaderItem(1)->text(), QString("模板名称"));
        // The fixture folder holds seven shipped templates; the numbers start at 1, and each
        // listed name maps back through TemplateFilePath to an existing file.
        QCOMPARE(sg->rowCount(), 7);
        for (int row = 0; row < 7; ++row) {
            QCOMPARE(sg->item(row, 0)->text(), QString::number(row + 1));
            QVERIFY(QFile::exists(TemplateFilePath(sg->item(row, 1)->text())));
        }
        const QString help = form->findChild<QLabel*>("lbl4")->text();
        QCOMPARE(help.split('\n').size(), 3);
        QVERIFY(form->findChild<QLabel*>("lbl4")->font().bold());
        form->resize(700, 500);
        form->show();
        QCoreApplication::processEvents();
        // The first column stays 60 wide and the second fills the rest less 90, so a grid 600 wide
        // gives 510; the second check after widening shows this is recomputed on resize.
        QCOMPARE(sg->columnWidth(0), 60);
        QCOMPARE(sg->columnWidth(1), sg->width() - 90);
        form->resize(900, 500);
        QCoreApplication::processEvents();
        QCOMPARE(sg->columnWidth(1), sg->width() - 90);
    }

    void refreshAppliesTheListingRule() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QDir folder(TemplateFolder());
        for (const QString& file : folder.entryList(QDir::Files))
            QVERIFY(QFile::remove(folder.filePath(file)));
        std::unique_ptr<QWidget> form(ScreenRegistry::create(ScreenKind::Template));
        auto* sg = form->findChild<QTableWidget*>("sg");
        QCOMPARE(sg->rowCount(), 0); // an empty folder: the caption row only
        touch(folder.filePath("A.fr3"));
        touch(folder.filePath("B.FR3"));
        touch(folder.filePath("C.txt"));
        QCOMPARE(sg->rowCount(), 0); // not before a refresh
        form->findChild<QPushButton*>("btnRefresh")->click();
        // A.fr3 is the only row, so B.FR3, with its upper-case extension, and C.txt are both left
        // out.
        QCOMPARE(sg->rowCount(), 1);
        QCOMPARE(sg->item(0, 0)->text(), QString("1"));
        QCOMPARE(sg->item(0, 1)->text(), QString("A"));
    }

    void opensTheTemplateFolder() {
        TestAppFolder app;
        DialogRecorder dialogs;
        UrlCatcher catcher;
        std::unique_ptr<QWidget> form(ScreenRegistry::create(ScreenKind::Template));
        form->findChild<QPushButton*>("btnOpenFolder")->click();
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first(), QUrl::fromLocalFile(TemplateFolder()));

        // With the folder gone a click asks nothing of the desktop, and a refresh leaves an empty
        // grid instead of failing.
        QVERIFY(QDir(TemplateFolder()).removeRecursively());
        form->findChild<QPushButton*>("btnOpenFolder")->click();
        QCOMPARE(catcher.urls.size(), 1); // no folder: nothing opens
        form->findChild<QPushButton*>("btnRefresh")->click();
        QCOMPARE(form->findChild<QTableWidget*>("sg")->rowCount(), 0);
    }

    void aDoubleClickOpensTheDesignerOnThatFile() {
        TestAppFolder app;
        DialogRecorder dialogs;
        std::unique_ptr<QWidget> form(ScreenRegistry::create(ScreenKind::Template));
        auto* sg = form->findChild<QTableWidget*>("sg");
        sg->setCurrentCell(2, 1);
        const QString name = sg->item(2, 1)->text();
        int runs = 0;
        // Stands in for the modal designer run: it checks the file and the logo object, moves
        // memReceiptNO one unit right and saves.
        report::SetDesignerRunner([&](report::ReportDesigner& designer) {
            ++runs;
            QCOMPARE(designer.fileName(), TemplateFilePath(name));
            QVERIFY(designer.isModal());
            QVERIFY(designer.currentTemplate().findObject("picLogo"));
            designer.selectObject("memReceiptNO");
            designer.moveSelection(1, 0);
            QVERIFY(designer.save());
        });
        emit sg->cellDoubleClicked(2, 1);
        QCOMPARE(runs, 1);
        report::ReportTemplate saved;
        QVERIFY(report::LoadTemplateFile(TemplateFilePath(name), saved, nullptr));
        report::ReportTemplate shipped;
        QVERIFY(report::LoadTemplateFile(
            QStringLiteral(SOURCE_DATA_DIR "/Template/") + name + ".fr3", shipped, nullptr));
        // Comparing against the shipped copy shows the save reached disk, since the stored x is
        // the shipped x plus 1.
        QCOMPARE(saved.findObject("memReceiptNO")->rect.x(),
                 shipped.findObject("memReceiptNO")->rect.x() + 1);
        QCOMPARE(sg->rowCount(), 7); // the grid is not refilled
        QVERIFY(dialogs.messages.isEmpty());
    }

    // An empty content means the file stays deleted; the broken row writes a root element that is
    // never closed.
    void aMissingOrBrokenFileIsReportedInsteadOfAnEmptyDesigner_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "不存在";
        QTest::newRow("broken") << QByteArray("<ReceiptTemplate version='1'>") << "无效";
    }
    void aMissingOrBrokenFileIsReportedInsteadOfAnEmptyDesigner() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString file = TemplateFilePath("三等分无明细");
        std::unique_ptr<QWidget> form(ScreenRegistry::create(ScreenKind::Template));
        // Removed after the screen is built, so the grid still lists the name and a double click
        // reaches a file that is gone or unreadable.
        QVERIFY(QFile::remove(file));
        if (!content.isEmpty())
            touch(file, content);
        auto* sg = form->findChild<QTableWidget*>("sg");
        int row = -1;
        for (int r = 0; r < sg->rowCount(); ++r)
            if (sg->item(r, 1)->text() == "三等分无明细")
                row = r;
        QVERIFY(row >= 0);
        sg->setCurrentCell(row, 1);
        bool opened = false;
        report::SetDesignerRunner([&](report::ReportDesigner&) { opened = true; });
        emit sg->cellDoubleClicked(row, 1);
        // The designer never runs; one message names the template and the row's expected text.
        QVERIFY(!opened);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.lastText().contains(message), qPrintable(dialogs.lastText()));
        QVERIFY(dialogs.lastText().contains("三等分无明细"));
    }
};

QTEST_MAIN(TestTemplateScreen)
#include "tst_printtemplatescreen.moc"
