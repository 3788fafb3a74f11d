// Error domain and codes of URL loading, as the network layer reports them (POSIX errors: Error.h).
// Constants only; any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorCodeNames.h"

namespace pravon {

// Ties the codes of URL loading failures to one domain string, so that an Error made here is told
// apart by domain and code together. make() adds the domain to a code, and the table after the
// struct hands the same domain and codes to ErrorCodeNames during static initialization. That
// table's variable is inline, so the registration is one for the program however many sources
// include the header. A new code needs an entry in both the enum and the table, or it has no name
// registered here.
struct URLError {
    // The string and the values below are those of Foundation's NSURLError constants, so neither
    // can change without breaking that match.
    static QString domain() { return QStringLiteral("NSURLErrorDomain"); }
    enum Code {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        HTTPTooManyRedirects = -1007,
        BadServerResponse = -1011,
        UserCancelledAuthentication = -1012,
        UserAuthenticationRequired = -1013,
        RequestBodyStreamExhausted = -1021, // the body must go out again and cannot be read again
        FileDoesNotExist = -1100,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
    };
    // Takes an int, so the unscoped enum's values convert without a cast and a number outside the
    // enum is accepted too. For example, make(URLError::TimedOut) gives code -1001 in this domain,
    // with an empty description.
    static Error make(int code, const QString &description = {}) {
        return Error::make(domain(), code, description);
    }
};

// The codes' names in logs.
[[maybe_unused]] inline const bool kURLErrorCodeNames = ErrorCodeNames::add(
    URLError::domain(), {
                            {URLError::Unknown, "Unknown"},
                            {URLError::Cancelled, "Cancelled"},
                            {URLError::BadURL, "BadURL"},
                            {URLError::TimedOut, "TimedOut"},
                            {URLError::UnsupportedURL, "UnsupportedURL"},
                            {URLError::CannotFindHost, "CannotFindHost"},
                            {URLError::CannotConnectToHost, "CannotConnectToHost"},
                            {URLError::NetworkConnectionLost, "NetworkConnectionLost"},
                            {URLError::HTTPTooManyRedirects, "HTTPTooManyRedirects"},
                            {URLError::BadServerResponse, "BadServerResponse"},
                            {URLError::UserCancelledAuthentication, "UserCancelledAuthentication"},
                            {URLError::UserAuthenticationRequired, "UserAuthenticationRequired"},
                            {URLError::RequestBodyStreamExhausted, "RequestBodyStreamExhausted"},
                            {URLError::FileDoesNotExist, "FileDoesNotExist"},
                            {URLError::DataLengthExceedsMaximum, "DataLengthExceedsMaximum"},
                            {URLError::SecureConnectionFailed, "SecureConnectionFailed"},
                            {URLError::ServerCertificateUntrusted, "ServerCertificateUntrusted"},
                        });

} // namespace pravon
