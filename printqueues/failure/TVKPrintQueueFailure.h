// Why work on the local print server's queues failed, as a kind the screens put into words
// without knowing the IPP and HTTP error domains: the print server could not be reached, turned
// the request away, forbade it or wanted other credentials; the device could not be reached; no
// driver could be had for it. A print server that turned a request away with a status keeps the
// status as a reason (a known one, or Other with its keyword, for the screens to show beside
// words, never alone).
//
// The queue searcher's and the queue processor's reports carry one (TVKDeviceQueueSearcher,
// TVKDeviceQueueProcessor::failureForError). Plain values; any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>

namespace pravon {

enum class TVKPrintQueueFailureKind {
    PrintServerUnreachable, // no connection, dropped, no answer in time, or "service unavailable"
    PrintServerRefused,     // it answered with an error status
    PrintServerForbidden,   // HTTP 403 / IPP client-error-forbidden
    DeviceUnreachable,      // the device did not answer what its queue needs
    NoDriver,               // no usable PPD for the device
    NotAuthorized,          // HTTP 401 / IPP not authorized or not authenticated
};

// The status with which a print server turned a request away.
enum class TVKPrintServerRefusal {
    None,               // not a refusal with a status
    InternalError,      // server-error-internal-error
    NotSupported,       // server-error-operation-not-supported, -version-not-supported
    Busy,               // server-error-busy, -temporary-error
    NotFound,           // client-error-not-found, -gone
    BadRequest,         // client-error-bad-request and the other client errors of the request
    Other,              // any other status: see `refusalKeyword`
    NotAllowed,         // client-error-forbidden, -not-authenticated, -not-authorized (of a job)
    NotPossible,        // client-error-not-possible
    TooLarge,           // client-error-request-entity-too-large
    FormatNotAccepted,  // client-error-document-format-not-supported
    Unavailable,        // server-error-service-unavailable
    NotAcceptingJobs,   // server-error-not-accepting-jobs
    Deactivated,        // server-error-printer-is-deactivated
};

// Which of the print server's answers failed: the list of its queues (or a change of them), the
// driver files (PPDs) of its queues, or, for a queue another computer shares, that computer's
// print server.
enum class TVKPrintQueueFailureSubject {
    QueueList,
    DriverFiles,
    SharingComputer,
};

struct TVKPrintQueueFailure {
    // The error domain that marks, anywhere in a chain of causes, a failure of the print server of
    // the computer that shares a queue (ofPrintServerError then tells SharingComputer).
    static inline const QString SharingComputerErrorDomain = QStringLiteral("com.qz.tarvik.SharingComputer");

    TVKPrintQueueFailureKind kind = TVKPrintQueueFailureKind::PrintServerUnreachable;
    TVKPrintServerRefusal refusal = TVKPrintServerRefusal::None;
    // The registered keyword of the status (IPP) or "HTTP <code>", for a refusal; else empty.
    QString refusalKeyword;
    // The error it was made of, for the log.
    Error error;
    TVKPrintQueueFailureSubject subject = TVKPrintQueueFailureSubject::QueueList;

    // A failure of a request to the print server (listing, PPDs, adding or deleting a queue):
    // the cause found anywhere in the error's chain of causes decides, credentials and
    // forbidden first. A chain that holds SharingComputerErrorDomain is the sharing computer's.
    static TVKPrintQueueFailure ofPrintServerError(const Error &error);
    // A failure of what the device was asked (its attributes, its PPD).
    static TVKPrintQueueFailure ofDeviceError(const Error &error);
    static TVKPrintQueueFailure noDriver(const Error &error);
    // The refusal an IPP status stands for, and the status's registered keyword ("0x" and the
    // number for one without): one vocabulary for every request to the print server (the queue
    // requests above and the test page's job).
    static TVKPrintServerRefusal refusalOfStatus(int status);
    static QString keywordOfStatus(int status);

    bool operator==(const TVKPrintQueueFailure &other) const {
        return kind == other.kind && refusal == other.refusal && refusalKeyword == other.refusalKeyword &&
               subject == other.subject;
    }
};

} // namespace pravon
