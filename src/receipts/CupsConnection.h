#pragma once
#include <QString>

#include <cups/cups.h>

// One connection to the print service (CUPS) named by the CUPS_SERVER setting, with short
// time-outs so that a service that does not answer never holds the desk up for long. Used by
// the printer check and the job tracker; nothing outside this folder sees libcups.
class CupsConnection {
public:
    CupsConnection();
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    bool isOpen() const { return http_ != nullptr; }
    // Sends the request (which it frees) and returns the response, or nullptr when the service
    // did not answer. The caller frees the response with ippDelete.
    ipp_t* send(ipp_t* request) const;

private:
    http_t* http_ = nullptr;
};

// A request about a queue, made as this desk's user: the service shows a job's name only to
// its owner.
ipp_t* NewQueueRequest(ipp_op_t operation, const QString& queue);
// The service's own name for the server in use: a socket path or host[:port].
QString CupsServerName();
