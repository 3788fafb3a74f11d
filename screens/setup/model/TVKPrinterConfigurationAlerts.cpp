#include "screens/setup/model/TVKPrinterConfigurationAlerts.h"

#include "base/core/TVKLocalized.h"
#include "devicekit/vesk/VKVeskError.h"
#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"
#include "netconfig/state/TVKWirelessInterface.h"
#include "netconfig/vesk/TVKVeskEngineError.h"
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

namespace {

// What the user is told, one for each row of the alert table.
enum class AlertRule {
    CannotConnect,       // the device or the computer did not get onto a network
    AuthorizationNeeded, // the temporary network location was refused
    EnterpriseNetwork,
    BandUnsupported,
    ChannelUnsupported,
    BandSwitchedOff,
    WiFiNotSwitchedOn, // this computer's Wi-Fi is off and could not be switched on
    NoWirelessSetup, // the device lacks what a setup over Wi-Fi needs
    TroubleshootingNotes,
    RenameFailed,
};

using ProcessorCode = TVKPrinterConfigurationProcessor::Code;
using EngineCode = TVKVeskEngineError::Code;

// The processor's domain is the engine's own: its codes and the engine's meet there (code 8 is
// the engine's failed rename and the processor's unchangeable name alike).
AlertRule ruleForProcessorDomain(int code, bool credentialsEntered) {
    switch (code) {
    case ProcessorCode::NoNetworkFound:
    case ProcessorCode::TargetNetworkNotRejoined:
    case EngineCode::NetworkNotJoined:
        return AlertRule::CannotConnect;
    case ProcessorCode::DeviceNetworkUnreachable:
        // After the user typed the setup network's password, the password is the likely cause.
        return credentialsEntered ? AlertRule::CannotConnect : AlertRule::TroubleshootingNotes;
    case ProcessorCode::LocationAuthorizationCancelled:
        return AlertRule::AuthorizationNeeded;
    case ProcessorCode::EnterpriseNetwork:
        return AlertRule::EnterpriseNetwork;
    case ProcessorCode::BandUnsupported:
        return AlertRule::BandUnsupported;
    case ProcessorCode::ChannelUnsupported:
        return AlertRule::ChannelUnsupported;
    case ProcessorCode::BandSwitchedOff:
        return AlertRule::BandSwitchedOff;
    case ProcessorCode::WiFiNotSwitchedOn:
        return AlertRule::WiFiNotSwitchedOn;
    case EngineCode::ResourceMissing:
        return AlertRule::NoWirelessSetup;
    case ProcessorCode::BonjourNameUnchangeable: // EngineCode::RenameFailed
        return AlertRule::RenameFailed;
    default:
        return AlertRule::TroubleshootingNotes;
    }
}

// The engine's errors the processor passes on under its engine domain.
AlertRule ruleForEngineDomain(int code) {
    switch (code) {
    case EngineCode::NetworkNotJoined:
        return AlertRule::CannotConnect;
    case EngineCode::ResourceMissing:
        return AlertRule::NoWirelessSetup;
    case EngineCode::RenameFailed:
        return AlertRule::RenameFailed;
    default:
        return AlertRule::TroubleshootingNotes;
    }
}

} // namespace

TVKPrinterConfigurationAlerts::ErrorAlert
TVKPrinterConfigurationAlerts::alertForError(const Error &error, const Context &context) {
    ErrorAlert alert;
    alert.content.buttons = {localized(QStringLiteral("OK"))};
    QString &title = alert.content.messageText;
    QString &text = alert.content.informativeText;
    const QString cannotConfigure = localized(QStringLiteral("Cannot configure the printer."));
    const TVKWirelessNetworkPtr target = targetNetworkOf(error);
    const QString targetName = target ? target->networkName() : QString();
    const auto posix = underlyingPOSIXVeskError(error);

    AlertRule rule = AlertRule::TroubleshootingNotes;
    if (error.domain == TVKPrinterConfigurationProcessor::ErrorDomain())
        rule = ruleForProcessorDomain(error.code, context.networkCredentialsEntered);
    else if (error.domain == TVKPrinterConfigurationProcessor::EngineErrorDomain())
        rule = ruleForEngineDomain(error.code);
    // A refused connection underneath says more than a failed rename.
    if (rule == AlertRule::RenameFailed && posix && posix->code == ECONNREFUSED)
        rule = AlertRule::TroubleshootingNotes;

    switch (rule) {
    case AlertRule::CannotConnect: {
        title = localized(QStringLiteral("Cannot connect to the selected network."));
        const bool notDiscovered =
            error.code == EngineCode::NetworkNotJoined &&
            error.userInfo.value(TVKVeskEngineError::networkIsNotDiscoveredKey()).toBool();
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
        break;
    }
    case AlertRule::WiFiNotSwitchedOn: {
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
        break;
    }
    case AlertRule::AuthorizationNeeded:
        title = cannotConfigure;
        text = localized(
            QStringLiteral("To configure the device, Pravon needs to temporarily change your connection "
                           "settings. Authorization is required."));
        break;
    case AlertRule::EnterpriseNetwork:
        title = cannotConnectToNetworkTitle(targetName);
        text = unsupportedEncryptionText(targetName, target ? target->localizedEncryptionType() : QString());
        break;
    case AlertRule::BandUnsupported:
        title = cannotConnectToNetworkTitle(targetName);
        text = localized(
            QStringLiteral("Your device is not compatible with 5 GHz networks. Select another network, and "
                           "then try again."));
        break;
    case AlertRule::ChannelUnsupported: {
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
        break;
    }
    case AlertRule::BandSwitchedOff: {
        title = cannotConnectToNetworkTitle(targetName);
        const QString band = target && target->channelBand() == 1 ? localized(QStringLiteral("2.4GHz"))
                                                                  : localized(QStringLiteral("5GHz"));
        text = localized(
            QStringLiteral("%@ Wi-Fi band frequency support is turned off. Please turn it on in the device "
                           "control panel, or select another network."),
            band);
        break;
    }
    case AlertRule::NoWirelessSetup:
        title = cannotConfigure;
        text = localized(
            QStringLiteral("Your device does not support wireless setup over a wireless network. Please "
                           "refer to the product’s documentation for more information."));
        break;
    case AlertRule::RenameFailed:
        title = localized(QStringLiteral("Cannot change device name."));
        text = localized(QStringLiteral("Renaming the device was unsuccessful. You may try again, try using a different "
                                        "name, or proceed with the device’s present name."));
        alert.resetsName = true;
        break;
    case AlertRule::TroubleshootingNotes:
        title = cannotConfigure;
        text = context.connectionErrorSolvingNotes;
        break;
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
