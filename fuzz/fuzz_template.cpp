// Arbitrary bytes as a receipt template. A template that loads is also saved and read back
// (a template the program loads must save unchanged), laid out with a small fixed data set
// and its first pages drawn into an image.
#include "report/ReportRenderer.h"
#include "report/ReportXml.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace report;

namespace {

// Field references in a fuzzed template find values in three data sets, Main and Setting with one
// row each and Detail with three rows, plus an image for picLogo; Detail row i has price 100*i,
// num 2 and subtotal 200*i.
ReportData sampleData() {
    ReportData data;
    data.setDataSet(DataSet{
        QStringLiteral("Main"),
        {"ReceiptNO", "ReceiptDate", "StudentName", "TotalMoney", "TotalMoneyBig", "Remark"},
        {{QStringLiteral("SJ20240601001"), QStringLiteral("2024-06-01 09:30:00"),
          QStringLiteral("张三"), 1234.5, QStringLiteral("壹仟贰佰叁拾肆元伍角"),
          QStringLiteral("春季班")}}});
    DataSet detail{QStringLiteral("Detail"),
                   {"index", "Product", "ProUnit", "Price", "Num", "SubTotal", "Money1", "Money2"},
                   {}};
    for (int i = 1; i <= 3; ++i)
        detail.rows.push_back({i, QStringLiteral("高中数学同步提高班%1").arg(i),
                               QStringLiteral("期"), 100.0 * i, 2, 200.0 * i, QStringLiteral("0"),
                               QString::number(i)});
    data.setDataSet(detail);
    data.setDataSet(DataSet{QStringLiteral("Setting"),
                            {"id", "ReceiptTitle", "RightRemark", "BottomRemark"},
                            {{1, QStringLiteral("蓝杉教育培训学校收据"), QStringLiteral("第一联"),
                              QStringLiteral("请妥善保管")}}});
    QImage logo(8, 6, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    data.setPicture(QStringLiteral("picLogo"), logo);
    return data;
}

// Drops every message except fatal ones, which go to stderr, so malformed templates do not flood
// the fuzzer's output with warnings.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// Runs once before any input: the offscreen platform and font folder are set before the
// application exists, and argc, argv and the app are static because QGuiApplication keeps
// references to its arguments across all inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts");
    qInstallMessageHandler(quietMessages);
    static int argc = 1;
    static char name[] = "fuzz_template";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(bytes), qsizetype(size));
    ReportTemplate loaded;
    // Input that does not parse is not checked any further.
    if (!ParseTemplate(text, loaded, nullptr))
        return 0;

    ReportTemplate again;
    QString error;
    // Serializing and reparsing must succeed and compare equal; any difference aborts, so the
    // fuzzer records it as a crash.
    if (!ParseTemplate(SerializeTemplate(loaded), again, &error) || !(again == loaded)) {
        std::fprintf(stderr, "a loaded template does not read back the same: %s\n",
                     qPrintable(error));
        std::abort();
    }

    ReportDocument document;
    document.append(std::make_shared<const ReportTemplate>(loaded), sampleData());
    // A low resolution keeps every page image small: its longer side at most 300 pixels.
    const QSizeF paper = loaded.page.pageSize();
    // Taking the size in millimetres, an A4 page's 297 mm gives 300*25.4/297 ≈ 25.7 dpi, which is
    // capped at 24; a 1000 mm page gives 7.62 dpi.
    const double dpi = qMin(24.0, 300 * 25.4 / qMax(paper.width(), paper.height()));
    // Draws at most two pages, fewer when the document has fewer.
    for (int page = 0; page < qMin(2, document.pageCount()); ++page)
        RenderPageImage(document, page, dpi);
    return 0;
}
