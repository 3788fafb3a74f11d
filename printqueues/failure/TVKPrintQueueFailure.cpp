/*
 * Sorts an error into a failure that can be told to the user, by its chain of underlying causes
 * rather than by the outer error alone. For a print server error the chain is laid out flat,
 * searched from the outside for a demand for credentials or a forbidden answer, and only then read
 * from the innermost cause for a status. That status gives both the refusal and its keyword.
 * Device and driver failures skip the chain, since their caller has already decided the kind.
 * Nothing is kept between calls but a constant list of domains.
 */
#include "printqueues/failure/TVKPrintQueueFailure.h"

#include "ipp/IPPMessage.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/net/URLError.h"
#include "platform/print/PrintSystemTypes.h"

#include <vector>

namespace pravon {

namespace {

// How deep a chain of causes is followed (processor, creator, session, connection, transport).
constexpr int kMaxCauseDepth = 8;

// The domains whose codes are IPP status codes: IPP answers, the queue sessions of the client
// library, and the print system's calls (the client library's last error).
const QStringList &ippStatusDomains() {
    // Built on the first call, so the domain constants are not read while this file's statics are
    // initialized.
    static const QStringList domains{IPPMessage::ErrorDomain, PrintSystemErrorDomain,
                                     QStringLiteral("TVKDeviceQueueCreationCUPSSessionError"),
                                     QStringLiteral("TVKDeviceQueueRemovalCUPSSessionError")};
    return domains;
}

// Outermost first and never empty: the error itself, then at most eight causes. With ten causes
// the two deepest are dropped, and the eighth counts as the innermost.
std::vector<Error> causes(const Error &error) {
    std::vector<Error> chain{error};
    std::optional<Error> cause = error.underlyingError();
    for (int depth = 0; cause && depth < kMaxCauseDepth; ++depth, cause = cause->underlyingError())
        chain.push_back(*cause);
    return chain;
}

// The domain alone is not enough: a success status or a negative code in a listed domain is no
// refusal, and the callers pass on to the next cause.
bool isIPPStatus(const Error &error) {
    return ippStatusDomains().contains(error.domain) && error.code >= IPPStatusCode::ClientErrorBadRequest &&
           error.code <= 0xFFFF;
}

bool isHTTPStatus(const Error &error, int status) {
    return error.domain == IPPConnectionHandler::HTTPErrorDomain && error.code == status;
}

// Credentials and forbidden, anywhere in the chain.
std::optional<TVKPrintQueueFailureKind> accessFailure(const std::vector<Error> &chain) {
    // The outermost match wins: an HTTP 401 wrapped around a forbidden IPP status gives
    // NotAuthorized.
    for (const Error &cause : chain) {
        if (isHTTPStatus(cause, 401) ||
            (isIPPStatus(cause) && (cause.code == IPPStatusCode::ClientErrorNotAuthorized ||
                                    cause.code == IPPStatusCode::ClientErrorNotAuthenticated)))
            return TVKPrintQueueFailureKind::NotAuthorized;
        if (isHTTPStatus(cause, 403) || (isIPPStatus(cause) && cause.code == IPPStatusCode::ClientErrorForbidden))
            return TVKPrintQueueFailureKind::PrintServerForbidden;
    }
    return std::nullopt;
}

} // namespace

// Takes a bare number, so the caller must know that it is an IPP status; an HTTP 404 given here
// would end as Other.
TVKPrintServerRefusal TVKPrintQueueFailure::refusalOfStatus(int status) {
    switch (status) {
    case IPPStatusCode::ServerErrorInternalError:
        return TVKPrintServerRefusal::InternalError;
    case IPPStatusCode::ServerErrorOperationNotSupported:
    case IPPStatusCode::ServerErrorVersionNotSupported:
        return TVKPrintServerRefusal::NotSupported;
    case IPPStatusCode::ServerErrorBusy:
    case IPPStatusCode::ServerErrorTemporaryError:
        return TVKPrintServerRefusal::Busy;
    case IPPStatusCode::ServerErrorServiceUnavailable:
        return TVKPrintServerRefusal::Unavailable;
    case IPPStatusCode::ServerErrorNotAcceptingJobs:
        return TVKPrintServerRefusal::NotAcceptingJobs;
    case IPPStatusCode::ServerErrorPrinterIsDeactivated:
        return TVKPrintServerRefusal::Deactivated;
    case IPPStatusCode::ClientErrorNotFound:
    case IPPStatusCode::ClientErrorGone:
        return TVKPrintServerRefusal::NotFound;
    case IPPStatusCode::ClientErrorForbidden:
    case IPPStatusCode::ClientErrorNotAuthenticated:
    case IPPStatusCode::ClientErrorNotAuthorized:
        return TVKPrintServerRefusal::NotAllowed;
    case IPPStatusCode::ClientErrorNotPossible:
        return TVKPrintServerRefusal::NotPossible;
    case IPPStatusCode::ClientErrorRequestEntityTooLarge:
        return TVKPrintServerRefusal::TooLarge;
    case IPPStatusCode::ClientErrorDocumentFormatNotSupported:
        return TVKPrintServerRefusal::FormatNotAccepted;
    default:
        break;
    }
    // Must follow the switch, or it would swallow the client errors that have a case of their own.
    // A server error without a case falls through to Other.
    if (status >= IPPStatusCode::ClientErrorBadRequest && status <= IPPStatusCode::ClientErrorPrintSupportFileNotFound)
        return TVKPrintServerRefusal::BadRequest;
    return TVKPrintServerRefusal::Other;
}

QString TVKPrintQueueFailure::keywordOfStatus(int status) {
    const QString keyword = IPPResponse::statusDescriptionForStatusCode(status);
    if (keyword != QStringLiteral("Unknown"))
        return keyword;
    // Padded to four digits: an unnamed status 1279 reads "0x04ff".
    return QStringLiteral("0x%1").arg(status, 4, 16, QLatin1Char('0'));
}

TVKPrintQueueFailure TVKPrintQueueFailure::ofPrintServerError(const Error &error) {
    TVKPrintQueueFailure failure;
    // Several returns below leave the kind as the type's default, so changing that default changes
    // what they report.
    failure.error = error;
    const std::vector<Error> chain = causes(error);
    // Done before any return, so a forbidden answer from a sharing computer still names the right
    // subject.
    for (const Error &cause : chain)
        if (cause.domain == SharingComputerErrorDomain)
            failure.subject = TVKPrintQueueFailureSubject::SharingComputer;
    // Has to come before the walk, which stops at the first status or transport error from the
    // inside and could miss a 403 further out.
    if (const auto access = accessFailure(chain)) {
        failure.kind = *access;
        return failure;
    }
    // The innermost status decides: it is the server's own word.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Error &cause = *it;
        // The transport's own failure (no connection, no answer in time), which it passes on
        // as a status of its making (client-error-timeout, say): the server said nothing.
        if (cause.domain == URLError::domain())
            return failure;
        if (isIPPStatus(cause)) {
            // The client library reports a server it cannot reach as "service unavailable", and
            // a request the server never answered (timed out, dropped) as its own internal error.
            if (cause.code == IPPStatusCode::ServerErrorServiceUnavailable ||
                (cause.domain == PrintSystemErrorDomain && cause.code == IPPStatusCode::ServerErrorInternalError))
                return failure;
            // An internal error from IPPMessage's domain arrives here and counts as a refusal; the
            // same code from the print system has returned above.
            failure.kind = TVKPrintQueueFailureKind::PrintServerRefused;
            failure.refusal = TVKPrintQueueFailure::refusalOfStatus(cause.code);
            failure.refusalKeyword = TVKPrintQueueFailure::keywordOfStatus(cause.code);
            return failure;
        }
        // 401 and 403 were answered earlier. Codes outside 400 to 599 are passed over, and the
        // next outer cause is tried.
        if (cause.domain == IPPConnectionHandler::HTTPErrorDomain && cause.code >= 400 && cause.code <= 599) {
            if (cause.code == 503)
                return failure;
            failure.kind = TVKPrintQueueFailureKind::PrintServerRefused;
            // So 404 gives NotFound, 502 InternalError and 405 BadRequest.
            failure.refusal = cause.code == 404 ? TVKPrintServerRefusal::NotFound
                              : cause.code >= 500 ? TVKPrintServerRefusal::InternalError
                                                  : TVKPrintServerRefusal::BadRequest;
            failure.refusalKeyword = QStringLiteral("HTTP %1").arg(cause.code);
            return failure;
        }
    }
    // No status: no connection, a dropped one, or no answer in time.
    return failure;
}

// The causes are not read: even a 403 underneath leaves the device as the one to blame, and stays
// visible only through the kept error.
TVKPrintQueueFailure TVKPrintQueueFailure::ofDeviceError(const Error &error) {
    TVKPrintQueueFailure failure;
    failure.error = error;
    failure.kind = TVKPrintQueueFailureKind::DeviceUnreachable;
    return failure;
}

TVKPrintQueueFailure TVKPrintQueueFailure::noDriver(const Error &error) {
    TVKPrintQueueFailure failure;
    failure.error = error;
    failure.kind = TVKPrintQueueFailureKind::NoDriver;
    return failure;
}

} // namespace pravon
