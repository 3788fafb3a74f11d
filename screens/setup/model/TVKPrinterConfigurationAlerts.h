// What the Wi-Fi configuration screen tells the user in its alerts, without widgets: the title
// and text of the alert for each error a configuration processor reports (the first matching
// rule wins), the alert for a network of an unsupported encryption type and the "Cannot find
// device." alert of the configured-device search, and the look-up of the lower-level cause of an
// error. Each error domain is judged by its own named codes: the processor's domain (which is the
// engine's own, TVKVeskEngineError's, so it holds the processor's codes and the engine's) and the
// processor's EngineErrorDomain (the engine's errors it passes on). Errors of other domains get
// the processor's troubleshooting notes. Pure functions; any thread.
#pragma once

#include "base/core/TVKAlertContent.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pravon {

class TVKPrinterConfigurationAlerts {
public:
    // What the alert for a configuration error needs beyond the error.
    struct Context {
        bool networkCredentialsEntered = false; // the user typed the password for this join
        QList<int> supported5GHzChannels;       // the device's, when it lists them
        QString connectionErrorSolvingNotes;    // the processor's troubleshooting notes
    };
    struct ErrorAlert {
        TVKAlertContent content;
        bool resetsName = false; // the new name is dropped and renaming unticked
    };

    // The device refused access (a Wi-Fi join that failed because the device answered "not
    // authorized"): the configuration is cancelled without an alert.
    static bool isSilentCancellation(const Error &error);
    static ErrorAlert alertForError(const Error &error, const Context &context);
    static TVKAlertContent unsupportedEncryptionAlert(const QString &networkName, const QString &localizedEncryptionType);
    static TVKAlertContent cannotFindDeviceAlert();

    // The first error of `domain` down the chain of underlying errors of a Vesk-domain error
    // (the error itself is not tested); nullopt otherwise.
    static std::optional<Error> underlyingError(const Error &error, const QString &domain);
    static std::optional<Error> underlyingVeskKitError(const Error &error);
    static std::optional<Error> underlyingPOSIXVeskError(const Error &error);
    // Whether the error is the processor's or the engine's (codes of the table above).
    static bool isVeskError(const Error &error);
};

} // namespace pravon
