// The error domain of the Vesk layer ("com.qz.VeskKit.error") with its codes, and the user-
// information key that names the request an access operation's error belongs to.
// Constants and value helpers only; any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorCodeNames.h"
#include "platform/net/URLError.h"

#include <QString>
#include <optional>

namespace pravon {

class VKVeskError {
public:
    enum Code {
        RequestSetupFailed = 1,     // no such request, a dependency cannot be made, unknown dependency
        BadRequest = 2,             // nil descriptor, no path, non-string path, HTTP 404
        TransportFailure = 3,       // no response, loading error, result class not a result class
        UnexpectedStatus = 4,       // any status but 200, 202, 401 and 404 (also repeated 202)
        UnreadableResult = 5,       // the result class could not make a result from the body
        DependencyFailed = 6,       // reserved: a failed dependency's own error is passed on
        DeviceInaccessible = 7,     // no URL, resolving failed, provider or connection failed
        DeviceInterfaceBusy = 8,    // the device's interface is held by another program
        VeskNotSupported = 9,       // the device offers no Vesk interface
        ResolvingNotFinished = 10,  // resolving status asked while not resolved
        AuthenticationRefused = 11, // the device still answers 401
    };

    static QString domain() { return QStringLiteral("com.qz.VeskKit.error"); }
    static QString requestNameErrorInfoKey() { return QStringLiteral("RequestName"); }
    // The domain of URL-loading errors carried underneath (HTTP statuses, time-outs).
    static QString URLErrorDomain() { return URLError::domain(); }
    static constexpr int URLErrorTimedOut = URLError::TimedOut;

    // An error of the domain; the request name and the underlying error only when given.
    static Error make(int code, const QString &requestName = QString(),
                      const std::optional<Error> &underlying = std::nullopt);
    // An error whose underlying error is of the URL-loading domain with the HTTP status as code.
    static Error withStatus(int code, const QString &requestName, int status);
};

// The codes' names in logs.
[[maybe_unused]] inline const bool kVKVeskErrorCodeNames = ErrorCodeNames::add(
    VKVeskError::domain(), {
                               {VKVeskError::RequestSetupFailed, "RequestSetupFailed"},
                               {VKVeskError::BadRequest, "BadRequest"},
                               {VKVeskError::TransportFailure, "TransportFailure"},
                               {VKVeskError::UnexpectedStatus, "UnexpectedStatus"},
                               {VKVeskError::UnreadableResult, "UnreadableResult"},
                               {VKVeskError::DependencyFailed, "DependencyFailed"},
                               {VKVeskError::DeviceInaccessible, "DeviceInaccessible"},
                               {VKVeskError::DeviceInterfaceBusy, "DeviceInterfaceBusy"},
                               {VKVeskError::VeskNotSupported, "VeskNotSupported"},
                               {VKVeskError::ResolvingNotFinished, "ResolvingNotFinished"},
                               {VKVeskError::AuthenticationRefused, "AuthenticationRefused"},
                           });

} // namespace pravon
