/*
 * Qt tests for the print-setting screen and the storage behind it. Each test builds a fresh app
 * folder and a dialog recorder, then opens the screen through the registry and drives its widgets.
 * It checks the texts shown and the columns of the tb_PrintSetting row with id 1. The whole case
 * is skipped without a test server. File dialogs are answered from the recorder's queue, so an
 * empty queue makes a dialog come back cancelled.
 */
#include "AwkwardTexts.h"
#include "TestSupport.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/PrintSetting.h"
#include "receipts/ui/TfrmPrintSetting.h"
#include "report/PrinterOffset.h"
#include "storage/ADOHelper.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Looks up the form's widgets by object name; a wrong name leaves that pointer null and the test
// crashes on first use.
struct Screen {
    TfrmPrintSetting* form = nullptr;
    QLineEdit* edtLogo;
    QLineEdit* edtQRCode;
    QLineEdit* edtRecepitTitle;
    QLineEdit* edtRightRemark;
    QPlainTextEdit* mmBottomRemark;
    PictureBox* imgLogo;
    PictureBox* imgQRCode;
    QToolButton* imgSelectLogo;
    QToolButton* imgSelectQRCode;
    QPushButton* btnSave;
    QLabel* lblMsg;

    // With show false the form is created but stays hidden, yet its message timer is already
    // running.
    explicit Screen(bool show = true) {
        form = static_cast<TfrmPrintSetting*>(ScreenRegistry::create(ScreenKind::PrintSetting));
        edtLogo = form->findChild<QLineEdit*>("edtLogo");
        edtQRCode = form->findChild<QLineEdit*>("edtQRCode");
        edtRecepitTitle = form->findChild<QLineEdit*>("edtRecepitTitle");
        edtRightRemark = form->findChild<QLineEdit*>("edtRightRemark");
        mmBottomRemark = form->findChild<QPlainTextEdit*>("mmBottomRemark");
        imgLogo = form->findChild<PictureBox*>("imgLogo");
        imgQRCode = form->findChild<PictureBox*>("imgQRCode");
        imgSelectLogo = form->findChild<QToolButton*>("imgSelectLogo");
        imgSelectQRCode = form->findChild<QToolButton*>("imgSelectQRCode");
        btnSave = form->findChild<QPushButton*>("btnSave");
        lblMsg = form->findChild<QLabel*>("lblMsg");
        if (show)
            form->show();
    }
    // Tests declare the Screen after the app folder and recorder, so it is destroyed before them.
    ~Screen() { delete form; }
};

// Reads one column back from the row with id 1, as the saved value a test compares against.
QString stored(const QString& column) {
    AdoQuery q;
    GetQuery(q, " select * from tb_PrintSetting where id = 1 ");
    q.First();
    return q.AsString(column);
}

// Writes a 40×20 PNG filled with one colour into the folder and returns its path; the save result
// is not checked.
QString picture(const QString& folder, const QString& name, QColor color) {
    const QString path = QDir(folder).filePath(name);
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestPrintSetting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    // Offsets are kept per printer and shown for the printer chosen; the calibration page goes
    // to the chosen printer (here PDF output) moved by its offset.
    void printerOffsetsAndTheCalibrationPage() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Screen s;
        // Offset boxes are not members of Screen, so they are fetched here and checked before use.
        auto* printer = s.form->findChild<QComboBox*>("cbPrinter");
        auto* x = s.form->findChild<QDoubleSpinBox*>("edtOffsetX");
        auto* y = s.form->findChild<QDoubleSpinBox*>("edtOffsetY");
        QVERIFY(printer && x && y);
        // findText gives -1 when the PDF output is not in the list.
        const int pdfIndex = printer->findText(report::kPdfOutputName);
        QVERIFY(pdfIndex >= 0);
        printer->setCurrentIndex(pdfIndex);
        QCOMPARE(x->value(), 0.0);
        x->setValue(2.5);
        y->setValue(-1.5);
        s.form->findChild<QPushButton*>("btnSaveOffset")->click();
        QCOMPARE(s.lblMsg->text(), QString("提示: 打印偏移保存成功！"));
        QCOMPARE(report::PrinterOffset(report::kPdfOutputName), QPointF(2.5, -1.5));
        // The box is changed without saving, then the printer change is replayed, so the 2.5 seen
        // next must come from the stored offset.
        x->setValue(0);
        s.form->cbPrinterChange();
        QCOMPARE(x->value(), 2.5); // shown again for the printer

        const QString pdf = QDir(app.appDir()).filePath("calibration.pdf");
        // The next file dialog is answered with this path, so the calibration page is written to
        // it as a PDF.
        dialogs.fileAnswers.enqueue(pdf);
        s.form->findChild<QPushButton*>("btnPrintCalibration")->click();
        QVERIFY2(QFile::exists(pdf), qPrintable(dialogs.lastText()));
        QProcess text;
        // With -bbox, pdftotext writes each word with its box in points; "-" sends the result to
        // standard output.
        text.start("pdftotext", {"-bbox", pdf, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString xml = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(xml.contains("打印位置校准页"));
        // The label of the mark at (105, 148.5) mm starts 1 mm right of and below it, moved by
        // the offset: 108.5 mm and 148 mm, in points.
        static const QRegularExpression mark(
            R"RX(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>\(105,</word>)RX");
        const auto m = mark.match(xml);
        QVERIFY2(m.hasMatch(), qPrintable(xml.left(2000)));
        // Points to millimetres: one point is 25.4/72 ≈ 0.353 mm.
        const double k = 25.4 / 72;
        // The expected x is 105+1+2.5+0.6 = 109.1 mm, about 309.3 pt, within 0.8 mm.
        QVERIFY(qAbs(m.captured(1).toDouble() * k - (105 + 1 + 2.5 + 0.6)) < 0.8);
        // The expected y is 148.5+1−1.5 = 148 mm, about 419.5 pt, within 1.2 mm.
        QVERIFY(qAbs(m.captured(2).toDouble() * k - (148.5 + 1 - 1.5)) < 1.2);
    }

    void aFreshScreenShowsItsDefaults() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Screen s(false);
        QCOMPARE(s.form->windowTitle(), QString("打印设置"));
        QCOMPARE(s.edtRecepitTitle->text(), QString("收 款 收 据"));
        QCOMPARE(s.edtRightRemark->text(), QString("①存根(白)  ②客户(红)  ③财务(黄)"));
        // The default bottom remark has two lines; only the second is compared.
        const QStringList lines = s.mmBottomRemark->toPlainText().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QString("(下方备注可通过按钮[打印收据]->[打印设置]窗口进行设置)"));
        QCOMPARE(s.lblMsg->text(), QString("提示:"));
        QCOMPARE(s.imgSelectLogo->toolTip(), QString("选择图片"));
        QVERIFY(s.form->findChild<QTimer*>("tmrAutoHideMsg")->isActive());
    }

    // The row is changed before the screen opens, so showing it must load these values.
    void showingLoadsTheRowAndItsPictures() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString logo = picture(app.appDir(), "logo.png", Qt::red);
        QVERIFY(
            ExecSql("update tb_PrintSetting set Logo=?, QRCode=?, ReceiptTitle=?, "
                    "RightRemark=?, BottomRemark=? where id=1",
                    QVariantList{logo, "/no/such/qr.png", "学费收据", "右边", "一\r\n二\r\n三"}));
        Screen s;
        QCOMPARE(s.edtLogo->text(), logo);
        QCOMPARE(s.form->currentLogoPath(), logo);
        QVERIFY(s.imgLogo->hasPicture());
        QCOMPARE(s.edtQRCode->text(), QString("/no/such/qr.png"));
        // The missing QR file brings no preview and no message, since the recorder's messages are
        // checked empty below.
        QVERIFY(!s.imgQRCode->hasPicture()); // no file: no preview, the path stays as text
        QCOMPARE(s.edtRecepitTitle->text(), QString("学费收据"));
        QCOMPARE(s.edtRightRemark->text(), QString("右边"));
        // CRLF breaks in the stored remark come back as plain newlines in the box.
        QCOMPARE(s.mmBottomRemark->toPlainText(), QString("一\n二\n三"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Spaces and tabs at both ends are dropped, and so are blank lines around the bottom remark.
    // Its inner breaks are stored as CRLF, and quotes are kept as typed.
    void savingTrimsAndStoresAllFive() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Screen s;
        s.edtLogo->setText("  /pics/logo.png \t");
        s.edtQRCode->setText("");
        s.edtRecepitTitle->setText("  收 费 单  ");
        s.edtRightRemark->setText("O'Brien 的 \"备注\"");
        s.mmBottomRemark->setPlainText("\n  地址：人民路 1 号\n电话：123\n网址：x\n\n\n");
        s.btnSave->click();
        QCOMPARE(s.lblMsg->text(), QString("提示: 保存成功！"));
        QCOMPARE(stored("Logo"), QString("/pics/logo.png"));
        QCOMPARE(stored("QRCode"), QString());
        QCOMPARE(stored("ReceiptTitle"), QString("收 费 单"));
        QCOMPARE(stored("RightRemark"), QString("O'Brien 的 \"备注\""));
        QCOMPARE(stored("BottomRemark"), QString("地址：人民路 1 号\r\n电话：123\r\n网址：x"));
        QCOMPARE(s.form->currentLogoPath(), QString("/pics/logo.png"));
        QVERIFY(dialogs.messages.isEmpty());
        // The update statement uses placeholders and CRLF line ends, and it always targets id 1.
        const QString sql = PrintSettingUpdateSql();
        QVERIFY(sql.contains(" Logo =?\r\n"));
        QVERIFY(sql.contains(",RightRemark  =?\r\n"));
        QVERIFY(sql.endsWith(" where id = 1 \r\n"));
        // Saving directly, without the screen, stores a quote as is and empties the other columns.
        QVERIFY(SavePrintSetting(PrintSettingRow{"a'b", "", "", "", ""}));
        QCOMPARE(stored("Logo"), QString("a'b"));
        QCOMPARE(stored("RightRemark"), QString());
    }

    // Each row gives a text and the expected refusal, which is empty when the text must be stored.
    void awkwardTexts_data() { addAwkwardTextRows(); }
    // The five values are bound: stored and read back exactly; a text the database cannot keep
    // is refused, naming the field, and the row keeps what it held.
    void awkwardTexts() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        TestAppFolder app;
        DialogRecorder dialogs;
        // The row is read first so a refused save can be shown to leave it unchanged.
        const PrintSettingRow before = *LoadPrintSetting();
        const PrintSettingRow row{text, text, text, text, text};
        if (!refusal.isEmpty()) {
            QVERIFY(!SavePrintSetting(row));
            // With all five fields bad, the refusal names LOGO, the first field checked.
            verifyRefusal(dialogs, "LOGO", refusal);
            dialogs.clear();
            // Only the bottom remark is bad here, so the refusal must name that field.
            QVERIFY(!SavePrintSetting(PrintSettingRow{"", "", "标题", "右", text}));
            verifyRefusal(dialogs, "下方备注", refusal);
            const PrintSettingRow after = *LoadPrintSetting();
            QCOMPARE(after.receiptTitle, before.receiptTitle);
            QCOMPARE(after.bottomRemark, before.bottomRemark);
            return;
        }
        QVERIFY(SavePrintSetting(row));
        const PrintSettingRow after = *LoadPrintSetting();
        for (const QString& value :
             {after.logo, after.qrCode, after.receiptTitle, after.rightRemark, after.bottomRemark})
            QCOMPARE(value, text);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void enterInATextBoxSaves() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Screen s;
        s.edtRecepitTitle->setText("回车保存");
        // Return in a line edit saves without the save button.
        QTest::keyClick(s.edtRecepitTitle, Qt::Key_Return);
        QCOMPARE(stored("ReceiptTitle"), QString("回车保存"));
        QCOMPARE(s.lblMsg->text(), QString("提示: 保存成功！"));
    }

    void aPathWithAQuoteIsKeptAndWorks() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString logo = picture(app.appDir(), "O'Neil's logo.png", Qt::blue);
        Screen s;
        // The answer is queued before the click; the dialog caption is the part before the "|" of
        // the recorded text.
        dialogs.fileAnswers.enqueue(logo);
        s.imgSelectLogo->click();
        QCOMPARE(dialogs.fileDialogs.size(), 1);
        QVERIFY(dialogs.fileDialogs.first().startsWith("选择 Logo 图片|"));
        QCOMPARE(s.edtLogo->text(), logo);
        QVERIFY(s.imgLogo->hasPicture());
        s.btnSave->click();
        QCOMPARE(stored("Logo"), logo);
        // A second screen reloads from the database, which proves the quoted path survived
        // storage.
        Screen again;
        QCOMPARE(again.edtLogo->text(), logo);
        QVERIFY(again.imgLogo->hasPicture());
        QVERIFY(dialogs.messages.isEmpty());
    }

    void cancellingTheDialogPutsTheCurrentPathBack() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString qr = picture(app.appDir(), "qr.png", Qt::black);
        Screen s;
        dialogs.fileAnswers.enqueue(qr);
        // Emitting the preview's clicked signal opens the same file dialog as the button.
        s.form->findChild<PictureBox*>("imgQRCode")->clicked();
        QCOMPARE(s.edtQRCode->text(), qr);
        s.btnSave->click();
        s.edtQRCode->setText("typed by hand");
        // The queue is empty, so the dialog cancels. The box then returns to the last chosen path,
        // and the hand-typed text is lost.
        s.imgSelectQRCode->click(); // cancelled
        QCOMPARE(s.edtQRCode->text(), qr);
        s.btnSave->click();
        QCOMPARE(stored("QRCode"), qr);

        // Cleared and saved: a cancelled choice leaves the box empty.
        s.edtQRCode->clear();
        s.btnSave->click();
        QCOMPARE(stored("QRCode"), QString());
        s.imgSelectQRCode->click();
        QCOMPARE(s.edtQRCode->text(), QString());
    }

    void aFileThatIsNoPictureIsReportedAndKept() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString fake = QDir(app.appDir()).filePath("fake.png");
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        Screen s;
        dialogs.fileAnswers.enqueue(fake);
        s.imgSelectLogo->click();
        // A file that cannot be read as an image raises one error naming the path. The path stays
        // in the box, with no preview.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.first().caption, QString("错误"));
        QVERIFY(dialogs.lastText().contains(fake));
        QCOMPARE(s.edtLogo->text(), fake);
        QVERIFY(!s.imgLogo->hasPicture());
    }

    void withoutTheRowNothingIsSaved() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // The row is removed, so the screen falls back to its defaults and the save must fail.
        QVERIFY(ExecSql("delete from tb_PrintSetting"));
        Screen s;
        QCOMPARE(s.edtRecepitTitle->text(), QString("收 款 收 据"));
        s.btnSave->click();
        QCOMPARE(s.lblMsg->text(), QString("提示: 保存失败！"));
        AdoQuery q;
        GetQuery(q, "select count(*) as n from tb_PrintSetting");
        q.First();
        // Saving updates only and never inserts a missing row.
        QCOMPARE(q.AsInteger("n"), 0); // never inserted
    }
};

QTEST_MAIN(TestPrintSetting)
#include "tst_printsetting.moc"
