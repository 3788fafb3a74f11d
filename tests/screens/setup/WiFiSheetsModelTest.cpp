// The Wi-Fi road's entry checks and alert texts without widgets: which passwords, network names
// and device names the sheets and the rename popover accept, what the hidden-network sheet hands
// back, and which alert each configuration error becomes.
#include "devicekit/vesk/VKVeskError.h"
#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"
#include "netconfig/state/TVKWirelessInterface.h"
#include "netconfig/vesk/TVKVeskEngineError.h"
#include "platform/foundation/LogSecrets.h"
#include "platform/wifi/WifiTypes.h"
#include "screens/setup/model/TVKPrinterConfigurationAlerts.h"
#include "screens/setup/model/TVKUserCredentialsSheetModel.h"
#include "screens/setup/model/TVKWiFiSheetModels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace pravon;

namespace {

// Builds the texts that sit exactly on a length limit, so the tables can show the rule instead of
// long literals: "a1" taken 13 times is 26 characters, "é" taken 16 times is 16 characters but 32
// bytes in UTF-8. A count of zero or less gives an empty string.
QString repeated(const QString &piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// Join in the password sheet by the network's type and the typed password.
TEST(NetworkPasswordSheetModel, JoinFollowsThePassphraseRuleOfTheType) {
    // The WEP rows accept 5 or 13 characters of text and 10 or 26 hexadecimal digits; "abcdef" has
    // a wrong length, and "ghijklmnop" has ten characters that are not hexadecimal. The WPA rows
    // accept 8 and 63 characters and refuse 7 and 64. "passwört1" is long enough at nine
    // characters and fails for its "ö". A type the model does not know puts no condition on the
    // password, so Join stays available.
    const struct {
        const char *type;
        QString password;
        bool join;
    } cases[] = {
        {"none", QString(), true},
        {"SomethingNew", QString(), true},
        {"WEP", QStringLiteral("abcde"), true},
        {"WEP", QStringLiteral("abcdefghijklm"), true},
        {"WEP", QStringLiteral("0123456789"), true},
        {"WEP", repeated(QStringLiteral("a1"), 13), true},
        {"WEP", QStringLiteral("abcdef"), false},
        {"WEP", QStringLiteral("ghijklmnop"), false},
        {"WEP", QString(), false},
        {"WPA2", QStringLiteral("1234567"), false},
        {"WPA2", QStringLiteral("12345678"), true},
        {"WPA_PSK", repeated(QStringLiteral("x"), 63), true},
        // A raw key of 64 hexadecimal digits cannot be written to the device (the formatter's rule).
        {"WPA_PSK_or_WPA2", repeated(QStringLiteral("aF"), 32), false},
        {"WPA_PSK_or_WPA2", repeated(QStringLiteral("zz"), 32), false},
        {"WPA2", QStringLiteral("passwört1"), false},
        {"WPA2", QString(), false},
    };
    for (const auto &c : cases) {
        // A new model for every row keeps a password or type of one row from deciding the result
        // of the next.
        TVKNetworkPasswordSheetModel model(QStringLiteral("Home"), QString::fromLatin1(c.type));
        model.setPassword(c.password);
        EXPECT_EQ(model.shouldEnableJoinButton(), c.join) << c.type << " " << c.password.toStdString();
    }
}

// The description carries its own blanks: a missing name or type leaves a single blank.
TEST(NetworkPasswordSheetModel, DescriptionKeepsSingleBlanksForMissingPieces) {
    EXPECT_EQ(TVKNetworkPasswordSheetModel(QStringLiteral("Home"), QStringLiteral("WEP")).networkPasswordDescription(),
              QStringLiteral("The Wi-Fi network \"Home\" requires a WEP password."));
    // The quotation marks go together with the missing name. Leaving them in place would show an
    // empty pair of quotes, and leaving both surrounding blanks would show a double blank.
    EXPECT_EQ(TVKNetworkPasswordSheetModel(QString(), QStringLiteral("WEP")).networkPasswordDescription(),
              QStringLiteral("The Wi-Fi network requires a WEP password."));
    EXPECT_EQ(TVKNetworkPasswordSheetModel(QStringLiteral("Home"), QString()).networkPasswordDescription(),
              QStringLiteral("The Wi-Fi network \"Home\" requires a password."));
}

// Join in the hidden-network sheet: a name of at most 32 bytes, then the type's pass-phrase rule.
TEST(JoinHiddenNetworkSheetModel, JoinNeedsAValidNameAndPassword) {
    // "é" takes two bytes in UTF-8, so this is 16 characters and 32 bytes. A limit counted in
    // characters would still accept the row that adds "a"; counted in bytes, that row has 33 and
    // is refused.
    const QString name32 = repeated(QStringLiteral("é"), 16);
    // The first row has no name and an open network, so its refusal can come from the name rule
    // alone. The "Cafe" rows hold the name valid and vary the type and password, and the two long
    // names need no password, which leaves their byte count to decide.
    const struct {
        QString name;
        const char *type;
        QString password;
        bool join;
    } cases[] = {
        {QString(), "none", QString(), false},
        {QStringLiteral("Cafe"), "none", QString(), true},
        {name32, "none", QString(), true},
        {name32 + QStringLiteral("a"), "none", QString(), false},
        {QStringLiteral("Cafe"), "WEP", QStringLiteral("abcde"), true},
        {QStringLiteral("Cafe"), "WEP", QStringLiteral("abcdef"), false},
        {QStringLiteral("Cafe"), "WPA_PSK_or_WPA2", QStringLiteral("1234567"), false},
        {QStringLiteral("Cafe"), "WPA_PSK_or_WPA2", QStringLiteral("12345678"), true},
    };
    for (const auto &c : cases) {
        TVKJoinHiddenNetworkSheetModel model;
        model.setNetworkName(c.name);
        // The type has to be set before the password, because changing the type clears the
        // password. In the opposite order the WEP row with "abcde" would reach the check with an
        // empty password and Join would be off.
        model.setEncryptionType(QString::fromLatin1(c.type));
        model.setPassword(c.password);
        EXPECT_EQ(model.shouldEnableJoinButton(), c.join) << c.name.toStdString() << " " << c.type;
    }
    // A 33-byte name cannot even be typed.
    TVKJoinHiddenNetworkSheetModel model;
    // This is the check made while the user types, separate from the Join rule above: the model's
    // setter took the 33-byte name in the table and left it to the button to refuse it.
    EXPECT_TRUE(model.SSIDFormatter().isPartialStringValidForDisplay(name32));
    EXPECT_FALSE(model.SSIDFormatter().isPartialStringValidForDisplay(name32 + QStringLiteral("a")));
}

// One model goes through a sequence of choices, and each step relies on what the earlier ones
// left: the name set near the start is still there at the end, when the open network can be joined
// without a password.
TEST(JoinHiddenNetworkSheetModel, ChangingTheTypeClearsThePasswordAndNoneHidesIt) {
    TVKJoinHiddenNetworkSheetModel model;
    EXPECT_FALSE(model.shouldShowPasswordField());
    model.setNetworkName(QStringLiteral("Cafe"));
    model.setEncryptionType(QStringLiteral("WPA_PSK_or_WPA2"));
    EXPECT_TRUE(model.shouldShowPasswordField());
    model.setPassword(QStringLiteral("12345678"));
    // Setting the type that is already chosen must not count as a change. If it did, selecting the
    // same entry again would throw away what the user had typed.
    model.setEncryptionType(QStringLiteral("WPA_PSK_or_WPA2"));
    EXPECT_EQ(model.password(), QStringLiteral("12345678")) << "the same type keeps the password";
    model.setEncryptionType(QStringLiteral("WEP"));
    EXPECT_TRUE(model.password().isEmpty());
    // The name is still valid here, so Join is off because the cleared password fails the WEP
    // rule. The old eight-character password would have failed it too, which is why the emptiness
    // is checked separately before this.
    EXPECT_FALSE(model.shouldEnableJoinButton());
    model.setEncryptionType(QStringLiteral("none"));
    EXPECT_FALSE(model.shouldShowPasswordField());
    EXPECT_TRUE(model.shouldEnableJoinButton()) << "no pass-phrase rule for an open network";
    const auto choices = TVKJoinHiddenNetworkSheetModel::securityChoices();
    // The size is asserted, not merely expected, because the lines below index the list; a shorter
    // one must end the test here. The order matters as well, since each entry is checked at its
    // position.
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].encryptionType, QStringLiteral("none"));
    EXPECT_EQ(choices[0].title, QStringLiteral("None"));
    EXPECT_EQ(choices[1].encryptionType, QStringLiteral("WEP"));
    EXPECT_EQ(choices[1].title, QStringLiteral("WEP"));
    EXPECT_EQ(choices[2].encryptionType, QStringLiteral("WPA_PSK_or_WPA2"));
    EXPECT_EQ(choices[2].title, QStringLiteral("WPA/WPA2 Personal")) << "the English text, not the key";
}

// A password the user typed and a sheet handed on is a secret of the run's log from then on: the
// Wi-Fi pass phrase of a listed and of a hidden network, and an administrator's password, with
// the Basic credentials of the login and it. One typed but not yet handed on is not taken.
TEST(SheetPasswords, APasswordHandedOnIsASecretOfTheLog) {
    // Passes a text through the log's redaction behind a sample line prefix, so the checks compare
    // what a log line would show. The prefix must come through unchanged, as the exact comparison
    // of the Basic line further down requires.
    const auto shown = [](const QString &text) { return LogSecrets::redacted(QStringLiteral("[Test] - ") + text); };
    const struct {
        const char *name;
        QString password;
        QString login;
        // Each row brings its own way to type and hand over a password, which lets one loop check
        // three models without a common base class. The function returns what the model handed
        // over, so the loop can also see that the caller receives the real password and not a
        // redacted one.
        std::function<QString(const QString &)> handOn;
    } cases[] = {
        {"Wi-Fi password sheet", QStringLiteral("listed network pass 41"), {},
         [](const QString &password) {
             TVKNetworkPasswordSheetModel model(QStringLiteral("Cafe"), QStringLiteral("WPA2"));
             model.setPassword(password);
             return model.handOverPassword();
         }},
        {"hidden network sheet", QStringLiteral("hidden network pass 42"), {},
         [](const QString &password) {
             TVKJoinHiddenNetworkSheetModel model;
             // The type comes first here too, since changing it after the password would clear
             // what is to be handed over. No network name is set: handing over the password does
             // not depend on one.
             model.setEncryptionType(QStringLiteral("WPA_PSK_or_WPA2"));
             model.setPassword(password);
             return model.handOverPassword();
         }},
        {"administrator credentials sheet", QStringLiteral("admin password 43"), QStringLiteral("anna"),
         [](const QString &password) {
             // The login given here has to be the same as the row's login field, because the
             // expected Basic credentials are computed from that field and not read from the
             // model.
             auto model = TVKUserCredentialsSheetModel::forPrintQueuesManaging(
                 QStringLiteral("anna"), QString(), true, QStringLiteral("Pravon"));
             model.setPassword(password);
             return model.handOverPassword();
         }},
    };
    // The passwords differ from row to row on purpose of the first check below: a handed-on
    // password stays a secret, so a password shared with an earlier row would already be hidden
    // before its own sheet handed it on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // This has to run before the hand-over. It shows that the redaction leaves the text alone
        // at first, without which the later checks could pass for a password that was hidden for
        // some other reason.
        EXPECT_TRUE(shown(c.password).contains(c.password)) << "not a secret before it is handed on";
        EXPECT_EQ(c.handOn(c.password), c.password);
        EXPECT_FALSE(shown(c.password).contains(c.password));
        // The hexadecimal form of the password's UTF-8 bytes must be hidden as well; hiding the
        // plain text alone would leave a line that carries the bytes in hexadecimal readable.
        EXPECT_FALSE(shown(c.password.toUtf8().toHex()).contains(c.password.toUtf8().toHex()));
        if (!c.login.isEmpty()) {
            // Basic authentication sends the base64 of "login:password", here of "anna:admin
            // password 43". That text does not contain the base64 of the password alone, because
            // the login in front shifts the grouping of the bytes, so the pair needs to be a
            // secret of its own. The two Wi-Fi rows have no login and skip this.
            const QString basic = QString::fromLatin1((c.login + ':' + c.password).toUtf8().toBase64());
            EXPECT_EQ(shown(QStringLiteral("Basic ") + basic), QStringLiteral("[Test] - Basic <secret>"));
        }
    }
}

// The network handed back: the name's UTF-8 bytes in upper-case hexadecimal, discoverable only
// when the name was among the visible networks.
TEST(JoinHiddenNetworkSheetModel, EnteredNetworkCarriesTheNameBytesAndDiscoverability) {
    // The list holds the names of the visible networks. "Café" is in it and "Hidden", entered
    // later, is not, which is what the two discoverability checks compare.
    TVKJoinHiddenNetworkSheetModel model({QStringLiteral("Café"), QStringLiteral("Other")});
    model.setNetworkName(QStringLiteral("Café"));
    model.setEncryptionType(QStringLiteral("WPA_PSK_or_WPA2"));
    auto network = model.enteredNetwork();
    // "C", "a" and "f" are the bytes 43, 61 and 66, and "é" is the two bytes C3 A9, so five bytes
    // become ten digits. A conversion through Latin-1 would give E9 for the last letter and name a
    // different network.
    EXPECT_EQ(network->SSID(), QStringLiteral("436166C3A9"));
    EXPECT_EQ(network->networkName(), QStringLiteral("Café"));
    EXPECT_EQ(network->encryptionType(), QStringLiteral("WPA_PSK_or_WPA2"));
    EXPECT_EQ(network->communicationMode(), QStringLiteral("infrastructure"));
    // Nothing entered in the sheet supplies a signal strength or an access point address, so the
    // network carries -1.0 and an empty BSSID, even though its name is among the visible ones.
    EXPECT_EQ(network->signalStrength(), -1.0);
    EXPECT_TRUE(network->BSSID().isEmpty());
    EXPECT_TRUE(network->isDiscoverable());
    // The same model gets another name, and the next call must answer for it: discoverability
    // follows the current name and is not fixed by the first network handed out.
    model.setNetworkName(QStringLiteral("Hidden"));
    EXPECT_FALSE(model.enteredNetwork()->isDiscoverable());
}

// A listed network prefilled by its bytes (here not UTF-8: its shown text has the replacement
// character) is told by those bytes whenever the field reads as its shown name, also after edits
// that restore it; any other text is told as its own UTF-8.
TEST(JoinHiddenNetworkSheetModel, ThePresetBytesHoldWhileTheFieldShowsThePresetName) {
    // The byte E9 opens a three-byte sequence in UTF-8, and the "-" after it cannot continue one,
    // so the name is not valid UTF-8. The "-" also ends the escape in the literal: a hexadecimal
    // digit in its place would be read as part of the escape.
    const QByteArray air("Caf\xE9-Net");
    // Decoding loses the original byte. The replacement character encodes as EF BF BD, so turning
    // this text back into UTF-8 gives 10 bytes where the network's name has 8. The model therefore
    // has to keep the preset bytes and cannot recompute them from the field.
    const QString shown = QString::fromUtf8(air);
    const struct {
        const char *name;
        QStringList edits; // the field's texts after each edit, in order
        QByteArray told;
    } cases[] = {
        {"no edit", {}, air},
        {"a character typed and deleted", {shown + QLatin1Char('X'), shown}, air},
        {"emptied and the shown text pasted back", {QString(), shown}, air},
        {"a character typed", {shown + QLatin1Char('X')}, (shown + QLatin1Char('X')).toUtf8()},
        {"another name", {QStringLiteral("Home")}, QByteArray("Home")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The visible networks are given as bytes here, unlike the names in the test before,
        // because two different byte strings can decode to the same shown text.
        TVKJoinHiddenNetworkSheetModel model(QList<QByteArray>{air});
        model.presetNetwork(air, shown);
        // The edits run through the same setter as typing does. In the row that empties the field,
        // the model has to remember the preset past the empty text, or the pasted name would be
        // told with the replacement character's bytes.
        for (const QString &text : c.edits)
            model.setNetworkName(text);
        EXPECT_EQ(model.SSIDBytes(), c.told);
        EXPECT_EQ(model.enteredNetwork()->SSID(), QString::fromLatin1(c.told.toHex().toUpper()));
        // Discoverability is decided on the bytes: a row that tells the original bytes matches the
        // one visible network, and "Home" or the name with "X" added does not.
        EXPECT_EQ(model.enteredNetwork()->isDiscoverable(), c.told == air);
        // No type or password was set, so a new model's open network leaves the name rule to
        // decide. The longest name here, the shown text with "X", has 11 bytes and is well within
        // 32.
        EXPECT_TRUE(model.shouldEnableJoinButton());
    }
}

// The rename popover's name: trimmed, never emptied, at most 63 bytes in UTF-8 while typing.
TEST(RenamePrinterModel, NameIsTrimmedKeptWhenEmptyAndLimitedTo63Bytes) {
    const struct {
        const char *name;
        QString typed;
        QString result;
    } cases[] = {
        {"empty field keeps the name", QString(), QStringLiteral("Office")},
        {"blanks keep the name", QStringLiteral("  \n "), QStringLiteral("Office")},
        {"blanks are trimmed", QStringLiteral("  Lab printer\n"), QStringLiteral("Lab printer")},
        {"plain rename", QStringLiteral("Lab"), QStringLiteral("Lab")},
    };
    // The typed text is accepted as it is, blanks included, and the resulting name is read after
    // prepareForClosing. Refusing blanks while typing would stop the user from entering a name
    // such as "Lab printer" one character at a time.
    for (const auto &c : cases) {
        TVKRenamePrinterModel model(QStringLiteral("Office"), true);
        EXPECT_TRUE(model.setFieldText(c.typed)) << c.name;
        model.prepareForClosing();
        EXPECT_EQ(model.printerName(), c.result) << c.name;
    }
    TVKRenamePrinterModel model(QStringLiteral("Office"), true);
    // 31 times two bytes is 62. Adding "a" makes 63, the longest name allowed, and adding "é"
    // makes 64; both have 32 characters, so a limit counted in characters could not tell them
    // apart.
    const QString name62 = repeated(QStringLiteral("é"), 31);
    EXPECT_TRUE(model.setFieldText(name62 + QStringLiteral("a")));
    EXPECT_FALSE(model.setFieldText(name62 + QStringLiteral("é"))) << "64 bytes";
    // The refused text must not be stored, not even cut to the limit: the field still holds the
    // 63-byte name accepted before it.
    EXPECT_EQ(model.fieldText(), name62 + QStringLiteral("a")) << "a refused text leaves the field as it was";
}

// Follows one model while the check box is switched on and off. An empty field gets the old name
// back when renaming is switched on, and a typed name is left alone when it is switched off.
TEST(RenamePrinterModel, CheckBoxPutsTheNameBackIntoAnEmptiedField) {
    TVKRenamePrinterModel model(QStringLiteral("Office"), false);
    EXPECT_FALSE(model.isFieldEditable());
    EXPECT_EQ(model.fieldText(), QStringLiteral("Office"));
    // The model accepts a text even while the field is not editable; isFieldEditable only reports
    // the state and does not guard the setter. That is how the test gets an empty field before it
    // switches renaming on.
    ASSERT_TRUE(model.setFieldText(QString()));
    model.setRenamingEnabled(true);
    EXPECT_TRUE(model.isFieldEditable());
    EXPECT_EQ(model.fieldText(), QStringLiteral("Office"));
    ASSERT_TRUE(model.setFieldText(QStringLiteral("Lab")));
    model.setRenamingEnabled(false);
    EXPECT_EQ(model.fieldText(), QStringLiteral("Lab")) << "a typed name stays while renaming is off";
    model.prepareForClosing();
    EXPECT_EQ(model.printerName(), QStringLiteral("Lab")) << "handed over; the owner ignores it";
}

// --- Alerts ---

namespace {

const QString CannotConnect = QStringLiteral("Cannot connect to the selected network.");
const QString CannotConfigure = QStringLiteral("Cannot configure the printer.");
const QString CheckNetwork = QStringLiteral(
    "Make sure the network name and password are correct, try again later, or select another network from the list.");
// An arbitrary text that the test hands in through the alert context and expects back in the
// general "Cannot configure" alerts. It shows that the alert uses the caller's notes and has no
// fixed text of its own there.
const QString Notes = QStringLiteral("Troubleshooting notes.");

// Makes an error as the processor does, through its own factory. The underlying error can change
// which alert is chosen, and the target network supplies the name, channel and encryption type
// that some of the texts quote.
Error processorError(int code, const std::optional<Error> &underlying = std::nullopt,
                     const TVKWirelessNetworkPtr &target = nullptr) {
    return TVKPrinterConfigurationProcessor::errorWithCode(code, underlying, target);
}

// Makes an error in the domain the processor uses for engine errors it passes on. This is not the
// engine's own domain, which one of the table's last rows uses directly, so both have to be
// recognised.
Error engineError(int code, QVariantMap userInfo = {}) {
    return Error(TVKPrinterConfigurationProcessor::EngineErrorDomain(), code, std::move(userInfo));
}

// The address and strength are fixed because no expected text depends on them. What varies is what
// the alerts quote or decide by: the name, the band, the channel and the security mode.
TVKWirelessNetworkPtr network(const QString &name, int band, std::optional<int> channel,
                              const QString &mode = TVKWirelessNetwork::SecurityWPA2Personal) {
    return std::make_shared<const TVKWirelessNetwork>(name, QStringLiteral("00:11:22:33:44:55"), 0.8,
                                                      QSet<QString>{mode}, band, channel);
}

} // namespace

// Each configuration error as the alert the user sees (first matching rule wins).
TEST(PrinterConfigurationAlerts, EveryErrorBecomesItsAlert) {
    // The two networks differ in band and channel so that the same error gives different texts:
    // with BandSwitchedOff, this one must lead to the 5GHz wording and the next one to the 2.4GHz
    // wording.
    const auto fiveGHz = network(QStringLiteral("Home5"), -1, 149);
    const auto twoGHz = network(QStringLiteral("Home"), 1, 6);
    const auto enterprise = network(QStringLiteral("Corp"), 1, 6, TVKWirelessNetwork::SecurityWPA2Enterprise);
    using P = TVKPrinterConfigurationProcessor;
    using E = TVKVeskEngineError;
    // The same rename error is used with and without this cause. Alone it gives "Cannot change
    // device name." and resets the name; with the refused connection underneath it gives the
    // general alert and leaves the name.
    const Error refused = POSIXError::make(ECONNREFUSED);
    // Several rows come in pairs that differ in one input, which pins down the rule between them.
    // DeviceNetworkUnreachable after a typed password is "Cannot connect", and without one "Cannot
    // configure"; ChannelUnsupported lists 36, 40, 44 when the channels are known and otherwise
    // asks for another channel. When a rule is added or moved, these pairs show whether it now
    // catches an error meant for a later one.
    const struct {
        const char *name;
        Error error;
        bool typedPassword;
        QList<int> channels;
        QString title;
        QString text;
        // True for the two rows titled "Cannot change device name." and false for the rest, so a
        // failure that has nothing to do with the name does not discard what the user entered.
        bool resetsName;
    } cases[] = {
        // clang-format off
        {"no network found", processorError(P::NoNetworkFound), false, {}, CannotConnect, CheckNetwork, false},
        {"not joined", engineError(E::NetworkNotJoined), false, {}, CannotConnect, CheckNetwork, false},
        {"not joined, not discovered", engineError(E::NetworkNotJoined, {{QStringLiteral("NetworkIsNotDiscovered"), true}}), false, {},
         CannotConnect,
         QStringLiteral("The selected network is not reachable from your QZ device. Try to relocate the device closer "
                        "to your wireless router or access point."),
         false},
        {"not rejoined", processorError(P::TargetNetworkNotRejoined), false, {}, CannotConnect, CheckNetwork, false},
        {"not rejoined, pass phrase refused by the network manager",
         processorError(P::TargetNetworkNotRejoined, TVKWirelessInterface::errorWithBackendError(
                                 Error(WifiBackendErrorDomain, int(WifiErrorKind::SecretsRefused)))),
         true,
         {},
         CannotConnect,
         QStringLiteral("The network did not accept the password. Check the password, and then try again."),
         false},
        {"setup network after typed password", processorError(P::DeviceNetworkUnreachable), true, {}, CannotConnect, CheckNetwork, false},
        {"Wi-Fi not allowed to be switched on",
         processorError(P::WiFiNotSwitchedOn, TVKWirelessInterface::errorWithBackendError(
                                 Error(WifiBackendErrorDomain, int(WifiErrorKind::NotPermitted)))),
         false,
         {},
         CannotConfigure,
         QStringLiteral(
             "This computer's Wi-Fi is off, and the system did not allow Pravon to switch it on. Switch "
             "Wi-Fi on in the system settings, and then try again."),
         false},
        {"setup network", processorError(P::DeviceNetworkUnreachable), false, {}, CannotConfigure, Notes, false},
        {"authorization cancelled", processorError(P::LocationAuthorizationCancelled), false, {}, CannotConfigure,
         QStringLiteral("To configure the device, Pravon needs to temporarily change your connection settings. "
                        "Authorization is required."),
         false},
        {"enterprise", processorError(P::EnterpriseNetwork, std::nullopt, enterprise), false, {},
         QStringLiteral("Cannot connect to the network \"Corp\""),
         QStringLiteral("The network \"Corp\" has the ") + enterprise->localizedEncryptionType() +
             QStringLiteral(" encryption type. This encryption type is not supported."),
         false},
        {"5 GHz unsupported", processorError(P::BandUnsupported, std::nullopt, fiveGHz), false, {},
         QStringLiteral("Cannot connect to the network \"Home5\""),
         QStringLiteral("Your device is not compatible with 5 GHz networks. Select another network, and then try again."),
         false},
        {"channel with list", processorError(P::ChannelUnsupported, std::nullopt, fiveGHz), false, {36, 40, 44},
         QStringLiteral("Cannot connect to the network \"Home5\""),
         QStringLiteral("Your device cannot be connected to the 149 network channel. Supported channels are 36, 40, 44. "
                        "Set up your router to use one of the supported channels, or select another network."),
         false},
        {"channel without list", processorError(P::ChannelUnsupported, std::nullopt, fiveGHz), false, {},
         QStringLiteral("Cannot connect to the network \"Home5\""),
         QStringLiteral("Your device cannot be connected to the 149 network channel. Set up your router to use another "
                        "channel, or select another network."),
         false},
        {"2.4 GHz switched off", processorError(P::BandSwitchedOff, std::nullopt, twoGHz), false, {},
         QStringLiteral("Cannot connect to the network \"Home\""),
         QStringLiteral("2.4GHz Wi-Fi band frequency support is turned off. Please turn it on in the device control "
                        "panel, or select another network."),
         false},
        {"other band switched off", processorError(P::BandSwitchedOff, std::nullopt, fiveGHz), false, {},
         QStringLiteral("Cannot connect to the network \"Home5\""),
         QStringLiteral("5GHz Wi-Fi band frequency support is turned off. Please turn it on in the device control "
                        "panel, or select another network."),
         false},
        {"resource missing", engineError(E::ResourceMissing), false, {}, CannotConfigure,
         QStringLiteral("Your device does not support wireless setup over a wireless network. Please refer to the "
                        "product’s documentation for more information."),
         false},
        {"rename failed", engineError(E::RenameFailed), false, {}, QStringLiteral("Cannot change device name."),
         QStringLiteral("Renaming the device was unsuccessful. You may try again, try using a different name, or "
                        "proceed with the device’s present name."),
         true},
        {"name unchangeable", processorError(P::BonjourNameUnchangeable), false, {}, QStringLiteral("Cannot change device name."),
         QStringLiteral("Renaming the device was unsuccessful. You may try again, try using a different name, or "
                        "proceed with the device’s present name."),
         true},
        {"rename refused by the connection", processorError(P::BonjourNameUnchangeable, refused), false, {}, CannotConfigure, Notes, false},
        {"product configuration", processorError(P::ProductConfigurationFailed), false, {}, CannotConfigure, Notes, false},
        {"connection refused on open", engineError(E::DeviceConnectionRefused), false, {}, CannotConfigure, Notes, false},
        {"another domain", Error(QStringLiteral("elsewhere"), 7), false, {}, CannotConfigure, Notes, false},
        // Each domain by its own codes: the passed-on engine domain knows none of the processor's.
        {"the engine domain has no lost network", engineError(P::NoNetworkFound), false, {}, CannotConfigure, Notes, false},
        {"the engine domain has no enterprise network", engineError(P::EnterpriseNetwork), false, {}, CannotConfigure, Notes, false},
        {"the engine's own code in the processor's domain", Error(E::domain(), E::NetworkNotJoined), false, {}, CannotConnect, CheckNetwork, false},
        // clang-format on
    };
    for (const auto &c : cases) {
        TVKPrinterConfigurationAlerts::Context context;
        context.networkCredentialsEntered = c.typedPassword;
        context.supported5GHzChannels = c.channels;
        // The notes are supplied in every row, also where the expected text is a specific one. A
        // rule that fell through to the general alert would therefore show up as these notes in
        // place of its own text.
        context.connectionErrorSolvingNotes = Notes;
        const auto alert = TVKPrinterConfigurationAlerts::alertForError(c.error, context);
        EXPECT_EQ(alert.content.messageText, c.title) << c.name;
        EXPECT_EQ(alert.content.informativeText, c.text) << c.name;
        EXPECT_EQ(alert.content.buttons, QStringList{QStringLiteral("OK")}) << c.name;
        EXPECT_EQ(alert.resetsName, c.resetsName) << c.name;
    }
}

// The device's "not authorized" under the setup-network error cancels without an alert; the
// cause is found down the chain, never in the error itself or in another domain's error.
TEST(PrinterConfigurationAlerts, UnderlyingCausesAreFoundDownTheChain) {
    const Error notAuthorized = VKVeskError::make(11);
    // Puts an error of an unrelated domain between the processor's error and the device's, so the
    // search has to go past the first underlying error to find the cause.
    const Error wrapped = Error::make(QStringLiteral("middle"), 1, QString(), notAuthorized);
    // Both ends of the chain have to match. The next three lines change one thing at a time:
    // another device code, no cause at all, and another processor code above the same cause; none
    // of them may cancel silently, because the user would then see no alert for a real failure.
    EXPECT_TRUE(TVKPrinterConfigurationAlerts::isSilentCancellation(processorError(9, wrapped)));
    EXPECT_FALSE(TVKPrinterConfigurationAlerts::isSilentCancellation(processorError(9, VKVeskError::make(3))));
    EXPECT_FALSE(TVKPrinterConfigurationAlerts::isSilentCancellation(processorError(9)));
    EXPECT_FALSE(TVKPrinterConfigurationAlerts::isSilentCancellation(processorError(13, notAuthorized)));
    EXPECT_FALSE(TVKPrinterConfigurationAlerts::underlyingVeskKitError(notAuthorized).has_value())
        << "the error itself is not a cause";
    // The code 9 and the cause are the same as in the silent case and the domain alone differs, so
    // the search must check the outer error's domain before it follows the chain.
    EXPECT_FALSE(TVKPrinterConfigurationAlerts::underlyingVeskKitError(
                     Error::make(QStringLiteral("elsewhere"), 9, QString(), notAuthorized))
                     .has_value());
    const auto posix = TVKPrinterConfigurationAlerts::underlyingPOSIXVeskError(
        processorError(3, Error::make(QStringLiteral("middle"), 2, {}, POSIXError::make(ECONNREFUSED))));
    // Has to be an assertion: reading the code from an empty optional below would be undefined
    // behaviour, not a failed check.
    ASSERT_TRUE(posix.has_value());
    EXPECT_EQ(posix->code, ECONNREFUSED);
}

// The list comparison covers the order of the buttons too, so exchanging "Wait" and "Cancel" would
// fail even with the same three titles.
TEST(PrinterConfigurationAlerts, CannotFindDeviceOffersWaitCancelReconfigure) {
    const auto alert = TVKPrinterConfigurationAlerts::cannotFindDeviceAlert();
    EXPECT_EQ(alert.messageText, QStringLiteral("Cannot find device."));
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Wait"), QStringLiteral("Cancel"), QStringLiteral("Reconfigure")}));
}
