/*
 * Checks a CUPS queue before anything is sent to it. CheckPrinter strips the instance part of the
 * name, falls back to the service's default printer for an empty name, and asks for four printer
 * attributes. statusFromAttributes ranks what those attributes report into one PrinterProblem.
 * DescribePrinterProblem turns the result into the clerk's message.
 */
#include "receipts/PrinterStatus.h"

#include "receipts/CupsConnection.h"

#include <QStringList>

namespace {

// Collects every value of the attribute, or none when it is absent.
QStringList keywords(ipp_t* response, const char* name) {
    QStringList values;
    if (ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO))
        for (int i = 0; i < ippGetCount(attr); ++i)
            values << QString::fromUtf8(ippGetString(attr, i, nullptr));
    return values;
}

// The reasons a queue reports that say its device cannot be reached.
bool reportsOffline(const QStringList& reasons) {
    // A prefix match also catches suffixed keywords such as "offline-report".
    for (const QString& reason : reasons)
        if (reason.startsWith(QLatin1String("offline")))
            return true;
    return false;
}

PrinterStatus statusFromAttributes(const QString& printer, ipp_t* response) {
    PrinterStatus status;
    status.printer = printer;
    ipp_attribute_t* accepting =
        ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    // A reply without a state is read as idle, so it gives neither Stopped nor busy.
    const int stateValue = state ? ippGetInteger(state, 0) : IPP_PSTATE_IDLE;
    QStringList reasons = keywords(response, "printer-state-reasons");
    reasons.removeAll(QStringLiteral("none"));
    // Precedence is Refusing, then Stopped, then Offline; for example, a printer that both rejects
    // jobs and is stopped is reported Refusing.
    if (accepting && !ippGetBoolean(accepting, 0))
        status.problem = PrinterProblem::Refusing;
    else if (stateValue == IPP_PSTATE_STOPPED)
        status.problem = PrinterProblem::Stopped;
    else if (reportsOffline(reasons))
        status.problem = PrinterProblem::Offline;
    // Busy is set apart from the problem, so a busy printer can still report None.
    status.busy = stateValue == IPP_PSTATE_PROCESSING;
    const QString message = keywords(response, "printer-state-message").join(QLatin1Char(' '));
    // A message made only of blanks falls back to the reasons; a message that is used keeps its
    // own spacing.
    status.detail = message.trimmed().isEmpty() ? reasons.join(QStringLiteral(", ")) : message;
    return status;
}

// The service's default printer: empty when it has none (or did not answer).
QString defaultPrinter(const CupsConnection& cups) {
    // Without an answer the name stays empty; CheckPrinter then reads cupsLastError to tell why.
    ipp_t* response = cups.send(ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
    QString name;
    if (response)
        if (ipp_attribute_t* attr = ippFindAttribute(response, "printer-name", IPP_TAG_NAME))
            name = QString::fromUtf8(ippGetString(attr, 0, nullptr));
    ippDelete(response);
    return name;
}

} // namespace

QString CupsQueueName(const QString& printerName) {
    // Keeps everything before the first "/": "pdf/draft" gives "pdf". A name without "/" and an
    // empty name come back unchanged.
    return printerName.section(QLatin1Char('/'), 0, 0);
}

PrinterStatus CheckPrinter(const QString& printer) {
    PrinterStatus status;
    status.printer = CupsQueueName(printer);
    CupsConnection cups;
    if (!cups.isOpen()) {
        status.problem = PrinterProblem::ServiceDown;
        return status;
    }
    if (status.printer.isEmpty()) {
        status.printer = defaultPrinter(cups);
        if (status.printer.isEmpty()) {
            // An unavailable service is told apart from a service that answers but has no default
            // printer.
            status.problem = cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE
                                 ? PrinterProblem::ServiceDown
                                 : PrinterProblem::NoDefaultPrinter;
            return status;
        }
    }
    static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                         "printer-state-message", "printer-is-accepting-jobs"};
    ipp_t* request = NewQueueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, status.printer);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cups.send(request);
    // Read right after the send, before any later request replaces it.
    const ipp_status_t answer = cupsLastError();
    if (!response || answer > IPP_STATUS_OK_EVENTS_COMPLETE) {
        // An unknown queue gives NotFound; any other error that still brought a reply gives
        // Offline; no reply at all gives ServiceDown.
        status.problem = answer == IPP_STATUS_ERROR_NOT_FOUND ? PrinterProblem::NotFound
                         : response                           ? PrinterProblem::Offline
                                                              : PrinterProblem::ServiceDown;
        status.detail = QString::fromUtf8(cupsLastErrorString());
        ippDelete(response);
        return status;
    }
    // statusFromAttributes returns a fresh status, so the name is passed from a local copy rather
    // than from the object being replaced.
    const QString name = status.printer;
    status = statusFromAttributes(name, response);
    ippDelete(response);
    return status;
}

QString DescribePrinterProblem(const PrinterStatus& status) {
    QString text;
    // ServiceDown and NoDefaultPrinter return finished messages. The other four break out to have
    // the queue name filled in and the detail added.
    switch (status.problem) {
    case PrinterProblem::None:
        return QString();
    case PrinterProblem::ServiceDown:
        return QStringLiteral("无法连接打印服务 CUPS（%1）：打印服务没有运行或无法访问。"
                              "请先启动打印服务（cups），再打印。")
            .arg(CupsServerName());
    case PrinterProblem::NoDefaultPrinter:
        return QStringLiteral("没有找到默认打印机。请先在系统中设置默认打印机，"
                              "或在预览窗口中打印或保存为 PDF 文件。");
    case PrinterProblem::NotFound:
        text = QStringLiteral("打印服务 CUPS 中没有打印机“%1”。");
        break;
    case PrinterProblem::Refusing:
        text = QStringLiteral("打印机“%1”拒绝接收打印任务（已设为不接受任务）。");
        break;
    case PrinterProblem::Stopped:
        text = QStringLiteral("打印机“%1”已停用：送去的收据只会在队列里等待，不会打印出来。");
        break;
    case PrinterProblem::Offline:
        text = QStringLiteral("打印机“%1”无法连接。");
        break;
    }
    // Only the four cases that break out reach this point, and each text has one %1 for the queue
    // name.
    text = text.arg(status.printer);
    // The service's own words go on a line of their own under the message.
    if (!status.detail.isEmpty())
        text += QStringLiteral("\n打印服务的说明：%1").arg(status.detail);
    return text;
}
