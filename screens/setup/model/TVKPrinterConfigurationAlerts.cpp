#include "screens/setup/model/TVKPrinterConfigurationAlerts.h"

#include "base/core/TVKLocalized.h"
#include "devicekit/vesk/VKVeskError.h"
#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"
#include "netconfig/state/TVKWirelessInterface.h"
#include "netconfig/wifi/TVKWirelessNetwork.h"

#include <cerrno>

namespace pravon {

namespace {

constexpr int KitNotAuthorized = 11;
// Bounds the walk down a chain of causes that outside answers built.
constexpr int MaximumUnderlyingDepth = 32;

QString cannotConnectToNetworkTitle(const QString &name) {
    return localized(QStringLiteral("Cannot connect to the network \"%@\""), name);
}

QString unsupportedEncryptionText(const QString &name, const QString &encryption) {
    return localized(QStringLiteral("The network \"%1$@\" has the %2$@ encryption type. This encryption type is not supported."),
                     name, encryption);
}

TVKWirelessNetworkPtr targetNetworkOf(const Error &error) {
    const QVariant value = error.userInfo.value(TVKPrinterConfigurationProcessor::TargetNetworkKey());
    return value.canConvert<TVKWirelessNetworkPtr>() ? value.value<TVKWirelessNetworkPtr>() : nullptr;
}

} // namespace

bool TVKPrinterConfigurationAlerts::isVeskError(const Error &error) {
    return error.domain == TVKPrinterConfigurationProcessor::ErrorDomain() ||
           error.domain == TVKPrinterConfigurationProcessor::EngineErrorDomain();
}

std::optional<Error> TVKPrinterConfigurationAlerts::underlyingError(const Error &error, const QString &domain) {
    if (!isVeskError(error))
        return std::nullopt;
    std::optional<Error> cause = error.underlyingError();
    for (int depth = 0; cause && depth < MaximumUnderlyingDepth; ++depth) {
        if (cause->domain == domain)
            return cause;
        cause = cause->underlyingError();
    }
    return std::nullopt;
}

std::optional<Error> TVKPrinterConfigurationAlerts::underlyingVeskKitError(const Error &error) {
    return underlyingError(error, VKVeskError::domain());
}

std::optional<Error> TVKPrinterConfigurationAlerts::underlyingPOSIXVeskError(const Error &error) {
    return underlyingError(error, POSIXError::domain());
}

bool TVKPrinterConfigurationAlerts::isSilentCancellation(const Error &error) {
    if (error.domain != TVKPrinterConfigurationProcessor::ErrorDomain() ||
        error.code != TVKPrinterConfigurationProcessor::DeviceNetworkUnreachable)
        return false;
    const auto kit = underlyingVeskKitError(error);
    return kit && kit->code == KitNotAuthorized;
}

TVKPrinterConfigurationAlerts::ErrorAlert TVKPrinterConfigurationAlerts::alertForError(const Error &error,
                                                                                       const Context &context) {
    ErrorAlert alert;
    alert.content.buttons = {localized(QStringLiteral("OK"))};
    QString &title = alert.content.messageText;
    QString &text = alert.content.informativeText;
    const QString cannotConfigure = localized(QStringLiteral("Cannot configure the printer."));
    const int code = isVeskError(error) ? error.code : 0;
    const TVKWirelessNetworkPtr target = targetNetworkOf(error);
    const QString targetName = target ? target->networkName() : QString();
    const auto posix = underlyingPOSIXVeskError(error);

    if (code == 5 || code == 7 || code == 11 || (code == 9 && context.networkCredentialsEntered)) {
        title = localized(QStringLiteral("Cannot connect to the selected network."));
        const bool notDiscovered =
            code == 7 && error.userInfo.value(TVKVeskEngineError::networkIsNotDiscoveredKey()).toBool();
        // The computer's network manager refused the pass phrase (no secrets, login failed).
        const auto radio = underlyingError(error, TVKWirelessInterface::ErrorDomain);
        const bool passPhraseRefused = radio && radio->code == TVKWirelessInterface::ErrorPassPhraseRefused;
        text = passPhraseRefused
                   ? localized(QStringLiteral(
                         "The network did not accept the password. Check the password, and then "
                         "try again."))
               : notDiscovered
                   ? localized(QStringLiteral(
                         "The selected network is not reachable from your QZ device. Try to relocate "
                         "the device closer to your wireless router or access point."))
                   : localized(QStringLiteral(
                         "Make sure the network name and password are correct, try again later, or "
                         "select another network from the list."));
    } else if (error.domain == TVKPrinterConfigurationProcessor::ErrorDomain() &&
               code == TVKPrinterConfigurationProcessor::WiFiNotSwitchedOn) {
        title = cannotConfigure;
        const auto radio = underlyingError(error, TVKWirelessInterface::ErrorDomain);
        text = radio && radio->code == TVKWirelessInterface::ErrorNotPermitted
                   ? localized(QStringLiteral(
                         "This computer's Wi-Fi is off, and the system did not allow Pravon to "
                         "switch it on. Switch Wi-Fi on in the system settings, and then try "
                         "again."))
                   : localized(QStringLiteral(
                         "This computer's Wi-Fi is off and could not be switched on. Switch Wi-Fi "
                         "on in the system settings, and then try again."));
    } else if (code == 12) {
        title = cannotConfigure;
        text = localized(QStringLiteral("To configure the device, Pravon needs to temporarily change your connection "
                                        "settings. Authorization is required."));
    } else if (code == 14) {
        title = cannotConnectToNetworkTitle(targetName);
        text = unsupportedEncryptionText(targetName, target ? target->localizedEncryptionType() : QString());
    } else if (code == 15) {
        title = cannotConnectToNetworkTitle(targetName);
        text = localized(QStringLiteral("Your device is not compatible with 5 GHz networks. Select another network, and "
                                        "then try again."));
    } else if (code == 16) {
        title = cannotConnectToNetworkTitle(targetName);
        const QString channel =
            target && target->channelNumber() ? QString::number(*target->channelNumber()) : QString();
        if (!context.supported5GHzChannels.isEmpty()) {
            QStringList channels;
            for (int each : context.supported5GHzChannels)
                channels.append(QString::number(each));
            text = localized(QStringLiteral("Your device cannot be connected to the %1$@ network channel. Supported "
                                            "channels are %2$@. Set up your router to use one of the supported channels, "
                                            "or select another network."),
                             channel, channels.join(QStringLiteral(", ")));
        } else {
            text = localized(QStringLiteral("Your device cannot be connected to the %@ network channel. Set up your "
                                            "router to use another channel, or select another network."),
                             channel);
        }
    } else if (code == 17) {
        title = cannotConnectToNetworkTitle(targetName);
        const QString band = target && target->channelBand() == 1 ? localized(QStringLiteral("2.4GHz"))
                                                                   : localized(QStringLiteral("5GHz"));
        text = localized(QStringLiteral("%@ Wi-Fi band frequency support is turned off. Please turn it on in the device "
                                        "control panel, or select another network."),
                         band);
    } else if (code == 2) {
        title = cannotConfigure;
        text = localized(QStringLiteral("Your device does not support wireless setup over a wireless network. Please "
                                        "refer to the product’s documentation for more information."));
    } else if (code == 9 || (posix && posix->code == ECONNREFUSED)) {
        title = cannotConfigure;
        text = context.connectionErrorSolvingNotes;
    } else if (code == 8) {
        title = localized(QStringLiteral("Cannot change device name."));
        text = localized(QStringLiteral("Renaming the device was unsuccessful. You may try again, try using a different "
                                        "name, or proceed with the device’s present name."));
        alert.resetsName = true;
    } else {
        title = cannotConfigure;
        text = context.connectionErrorSolvingNotes;
    }
    return alert;
}

TVKAlertContent TVKPrinterConfigurationAlerts::unsupportedEncryptionAlert(const QString &networkName,
                                                                          const QString &localizedEncryptionType) {
    return {cannotConnectToNetworkTitle(networkName), unsupportedEncryptionText(networkName, localizedEncryptionType),
            {localized(QStringLiteral("OK"))}};
}

TVKAlertContent TVKPrinterConfigurationAlerts::cannotFindDeviceAlert() {
    return {localized(QStringLiteral("Cannot find device.")),
            localized(QStringLiteral("The device was not found on your wireless network. Click Wait to continue "
                                     "searching, or click Reconfigure to start the configuration again from the "
                                     "beginning. Click Cancel to select another device.")),
            {localized(QStringLiteral("Wait")), localized(QStringLiteral("Cancel")), localized(QStringLiteral("Reconfigure"))}};
}

} // namespace pravon
