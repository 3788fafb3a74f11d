// The error domain in which every HTTP stream of the kit reports its failures, with its codes.
// Constants only; usable from any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorCodeNames.h"

#include <optional>

namespace pravon {

class VKHTTPStreamError {
public:
    enum Code {
        OtherFailure = 1,      // anything else (network: outside the URL-loading and POSIX domains)
        TransferFailed = 2,    // URL-loading failure; file not read or written; USB interface failure
        MalformedResponse = 3, // the server's response could not be understood
        TimedOut = 4,          // no response in time
        InterfaceBusy = 5,     // another client holds the device's interface
        NoVeskInterface = 6,   // the device offers no Vesk interface
        HeaderParseFailed = 7, // the response header could not be parsed
        ConnectionRefused = 8, // the peer refused the connection
    };

    static QString domain() { return QStringLiteral("com.qz.veskkit.inputstream.error"); }
    // User-information key; the value true marks a failure that repeating the request cannot cure.
    static QString nonRecoverableErrorInfoKey() { return QStringLiteral("NonRecoverableError"); }

    static Error make(int code, const std::optional<Error> &underlying = std::nullopt) {
        Error e(domain(), code);
        if (underlying)
            e.setUnderlyingError(*underlying);
        return e;
    }
    static bool isNonRecoverable(const Error &e) {
        return e.domain == domain() && e.userInfo.value(nonRecoverableErrorInfoKey()).toBool();
    }
};

// The codes' names in logs.
[[maybe_unused]] inline const bool kVKHTTPStreamErrorCodeNames = ErrorCodeNames::add(
    VKHTTPStreamError::domain(), {
                                     {VKHTTPStreamError::OtherFailure, "OtherFailure"},
                                     {VKHTTPStreamError::TransferFailed, "TransferFailed"},
                                     {VKHTTPStreamError::MalformedResponse, "MalformedResponse"},
                                     {VKHTTPStreamError::TimedOut, "TimedOut"},
                                     {VKHTTPStreamError::InterfaceBusy, "InterfaceBusy"},
                                     {VKHTTPStreamError::NoVeskInterface, "NoVeskInterface"},
                                     {VKHTTPStreamError::HeaderParseFailed, "HeaderParseFailed"},
                                     {VKHTTPStreamError::ConnectionRefused, "ConnectionRefused"},
                                 });

} // namespace pravon
