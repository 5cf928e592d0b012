/*
 * Holds one HTTP connection to the CUPS server, opened in the constructor and closed in the
 * destructor; send runs IPP requests over it and frees the request even when no connection exists.
 * NewQueueRequest builds a request addressed to a queue, and CupsServerName formats the server for
 * display.
 */
#include "receipts/CupsConnection.h"

namespace {
constexpr int kConnectTimeoutMs = 3000;
constexpr double kAnswerTimeoutSeconds = 5.0;
} // namespace

CupsConnection::CupsConnection() {
    // AF_UNSPEC allows IPv4 or IPv6; encryption follows the CUPS settings.
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kConnectTimeoutMs, nullptr);
    if (http_)
        httpSetTimeout(http_, kAnswerTimeoutSeconds, nullptr, nullptr);
}

CupsConnection::~CupsConnection() {
    if (http_)
        httpClose(http_);
}

ipp_t* CupsConnection::send(ipp_t* request) const {
    if (!http_) {
        // Freed here because cupsDoRequest frees its request, so the caller never frees one either
        // way.
        ippDelete(request);
        return nullptr;
    }
    return cupsDoRequest(http_, request, "/");
}

ipp_t* NewQueueRequest(ipp_op_t operation, const QString& queue) {
    char uri[HTTP_MAX_URI];
    // The queue name is UTF-8 encoded and escaped into the printer URI.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.toUtf8().constData());
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

QString CupsServerName() {
    const QString server = QString::fromUtf8(cupsServer());
    // A local socket path has no port to show.
    if (server.startsWith(QLatin1Char('/')))
        return server;
    // The port is shown only when not the default, e.g. a server on port 8631 becomes "host:8631".
    return ippPort() == IPP_PORT ? server : QStringLiteral("%1:%2").arg(server).arg(ippPort());
}
