/*
 * Holds the entries and acceptance rules of two Wi-Fi sheets and a rename popover. In both Wi-Fi
 * sheets the encryption type selects a passphrase formatter; setPassword stores the text in either
 * case and records the refusal, and the Join test asks the same formatter. The hidden-network
 * sheet treats a network's name as bytes, since a name from the air need not be valid UTF-8. The
 * rename model keeps the edited field apart from the device's name until prepareForClosing carries
 * a valid one over.
 */
#include "screens/setup/model/TVKWiFiSheetModels.h"

#include "base/core/TVKLocalized.h"
#include "platform/foundation/LogSecrets.h"

namespace pravon {

namespace {

bool isWPAType(const QString &type) {
    return type == QLatin1String("WPA_PSK") || type == QLatin1String("WPA2") ||
           type == QLatin1String("WPA_PSK_or_WPA2");
}

// A complete value by the formatter, or anything without one.
bool acceptedBy(const TVKStringFormatter *formatter, const QString &value) {
    // Emptiness is tested here, so the result does not depend on how a formatter judges an empty
    // partial string. Without a formatter even an empty value passes, which lets an open network
    // be joined with no password.
    return !formatter || (!value.isEmpty() && formatter->isPartialStringValid(value));
}

std::optional<QString> refusalBy(const TVKStringFormatter *formatter, const QString &value) {
    return formatter ? formatter->refusalDescription(value) : std::nullopt;
}

} // namespace

// The formatters are shared static objects: callers may keep the pointer but must not delete it.
// The match is exact and case-sensitive; another type, such as "none", gives null, which the
// helpers above take as no restriction.
const TVKStringFormatter *TVKPassphraseFormatterForEncryptionType(const QString &encryptionType) {
    static const TVKWEPPassphraseFormatter WEP;
    static const TVKWPAPassphraseFormatter WPA;
    if (encryptionType == QLatin1String("WEP"))
        return &WEP;
    if (isWPAType(encryptionType))
        return &WPA;
    return nullptr;
}

// --- Password sheet ---

TVKNetworkPasswordSheetModel::TVKNetworkPasswordSheetModel(QString networkName, QString encryptionType)
    : networkName_(std::move(networkName)), encryptionType_(std::move(encryptionType)),
      passwordFormatter_(TVKPassphraseFormatterForEncryptionType(encryptionType_)) {}

// A refused text is stored too, so the field keeps what was typed and only the Join button goes
// off. An acceptable text clears the earlier refusal.
void TVKNetworkPasswordSheetModel::setPassword(const QString &password) {
    password_ = password;
    passwordRefusal_ = refusalBy(passwordFormatter_, password);
}

QString TVKNetworkPasswordSheetModel::handOverPassword() const {
    LogSecrets::registerSecret(password_);
    return password_;
}

// For an attempt that did not become the password: only the message changes, and password_ and the
// Join test stay as they were.
void TVKNetworkPasswordSheetModel::noteRefusedPassword(const QString &attempt) {
    passwordRefusal_ = refusalBy(passwordFormatter_, attempt);
}

bool TVKNetworkPasswordSheetModel::shouldEnableJoinButton() const {
    return acceptedBy(passwordFormatter_, password_);
}

// With the name Home the text begins: The Wi-Fi network "Home" requires a. With name and type both
// empty it reads: The Wi-Fi network requires a password.
QString TVKNetworkPasswordSheetModel::networkPasswordDescription() const {
    // Each piece carries its own blanks, so that an empty one leaves a single blank.
    const QString name = networkName_.isEmpty() ? QStringLiteral(" ")
                                                : QStringLiteral(" \"") + networkName_ + QStringLiteral("\" ");
    const QString type = encryptionType_.isEmpty()
                             ? QStringLiteral(" ")
                             : QLatin1Char(' ') + TVKVeskWirelessNetwork::localizedEncryptionForType(encryptionType_) +
                                   QLatin1Char(' ');
    return localized(QStringLiteral("The Wi-Fi network%1$@requires a%2$@password."), name, type);
}

QString TVKNetworkPasswordSheetModel::passwordTitle() {
    return localized(QStringLiteral("Password:"));
}
QString TVKNetworkPasswordSheetModel::joinButtonTitle() {
    return localized(QStringLiteral("Join"));
}
QString TVKNetworkPasswordSheetModel::cancelButtonTitle() {
    return localized(QStringLiteral("Cancel"));
}
QString TVKNetworkPasswordSheetModel::showPasswordTitle() {
    return localized(QStringLiteral("Show password"));
}

// --- Hidden-network sheet ---

TVKJoinHiddenNetworkSheetModel::TVKJoinHiddenNetworkSheetModel(const QStringList &discoveredNetworkSSIDs) {
    // Kept as UTF-8 because enteredNetwork compares bytes. A name whose original bytes were not
    // UTF-8 needs the QByteArray constructor to be matched.
    for (const QString &name : discoveredNetworkSSIDs)
        discoveredNetworkSSIDs_.append(name.toUtf8());
}

TVKJoinHiddenNetworkSheetModel::TVKJoinHiddenNetworkSheetModel(QList<QByteArray> discoveredNetworkSSIDs)
    : discoveredNetworkSSIDs_(std::move(discoveredNetworkSSIDs)) {}

void TVKJoinHiddenNetworkSheetModel::setNetworkName(const QString &name) {
    networkName_ = name;
}

// The preset bytes count only while the field shows exactly the preset text. setNetworkName does
// not drop them, so typing the same text again brings them back.
bool TVKJoinHiddenNetworkSheetModel::showsPresetName() const {
    return presetSSID_ && networkName_ == presetName_;
}

void TVKJoinHiddenNetworkSheetModel::presetNetwork(const QByteArray &SSID, const QString &displayName) {
    networkName_ = displayName;
    presetName_ = displayName;
    presetSSID_ = SSID;
}

// The text shown may have lost information: if the single byte E9 is displayed as U+FFFD, encoding
// that text would give EF BF BD, the name of a different network.
QByteArray TVKJoinHiddenNetworkSheetModel::SSIDBytes() const {
    return showsPresetName() ? *presetSSID_ : networkName_.toUtf8();
}

// The old password was judged by the old type's formatter, so it goes together with its refusal.
// Choosing the same type again returns early and keeps what was typed.
void TVKJoinHiddenNetworkSheetModel::setEncryptionType(const QString &type) {
    if (type == encryptionType_)
        return;
    encryptionType_ = type;
    password_.clear();
    passwordRefusal_.reset();
}

void TVKJoinHiddenNetworkSheetModel::setPassword(const QString &password) {
    password_ = password;
    passwordRefusal_ = refusalBy(passphraseFormatter(), password);
}

QString TVKJoinHiddenNetworkSheetModel::handOverPassword() const {
    LogSecrets::registerSecret(password_);
    return password_;
}

void TVKJoinHiddenNetworkSheetModel::noteRefusedPassword(const QString &attempt) {
    passwordRefusal_ = refusalBy(passphraseFormatter(), attempt);
}

// Looked up at each use because the type can change here, whereas the password sheet fixes its
// formatter when it is made.
const TVKStringFormatter *TVKJoinHiddenNetworkSheetModel::passphraseFormatter() const {
    return TVKPassphraseFormatterForEncryptionType(encryptionType_);
}

bool TVKJoinHiddenNetworkSheetModel::shouldEnableJoinButton() const {
    if (showsPresetName()) {
        // The air's own bytes: valid as any name the air carries (1 to 32 bytes).
        if (presetSSID_->isEmpty() || presetSSID_->size() > 32)
            return false;
    } else if (networkName_.isEmpty() || !SSIDFormatter_.isPartialStringValid(networkName_)) {
        return false;
    }
    // Reached only with a usable name. For "none" there is no formatter, so the name alone
    // decides.
    return acceptedBy(passphraseFormatter(), password_);
}

// The first item of each choice is what goes to setEncryptionType, so it must stay a string the
// formatter lookup knows; a changed spelling would silently drop the passphrase check.
QList<TVKJoinHiddenNetworkSheetModel::SecurityChoice> TVKJoinHiddenNetworkSheetModel::securityChoices() {
    return {
        {QStringLiteral("none"), TVKVeskWirelessNetwork::localizedEncryptionForType(QStringLiteral("none"))},
        {QStringLiteral("WEP"), localized(TVKTextKey{QStringLiteral("TVKWEOProtocolTitle"), QStringLiteral("WEP"), {}})},
        {QStringLiteral("WPA_PSK_or_WPA2"),
         TVKVeskWirelessNetwork::localizedEncryptionForType(QStringLiteral("WPA_PSK_or_WPA2"))},
    };
}

// The network carries its SSID as upper-case hex of the bytes: "Cafe" becomes "43616665".
TVKVeskWirelessNetworkPtr TVKJoinHiddenNetworkSheetModel::enteredNetwork() const {
    const QByteArray bytes = SSIDBytes();
    const QString SSID = QString::fromLatin1(bytes.toHex().toUpper());
    // An empty entry in the discovered list must not make an empty name count as discoverable.
    const bool discoverable = !bytes.isEmpty() && discoveredNetworkSSIDs_.contains(bytes);
    return std::make_shared<TVKVeskWirelessNetwork>(SSID, QString(), -1.0, encryptionType_,
                                                    QStringLiteral("infrastructure"), discoverable);
}

QString TVKJoinHiddenNetworkSheetModel::sheetTitle() {
    return localized(QStringLiteral("Find and join a Wi-Fi network."));
}
QString TVKJoinHiddenNetworkSheetModel::descriptionLabelTitle() {
    return localized(QStringLiteral("Enter the name and security type of the network you want to join."));
}
QString TVKJoinHiddenNetworkSheetModel::networkNameLabelTitle() {
    return localized(QStringLiteral("Network Name:"));
}
QString TVKJoinHiddenNetworkSheetModel::securityLabelTitle() {
    return localized(QStringLiteral("Security:"));
}
QString TVKJoinHiddenNetworkSheetModel::passwordLabelTitle() {
    return localized(QStringLiteral("Password:"));
}
QString TVKJoinHiddenNetworkSheetModel::showPasswordButtonTitle() {
    return localized(QStringLiteral("Show password"));
}
QString TVKJoinHiddenNetworkSheetModel::joinButtonTitle() {
    return localized(QStringLiteral("Join"));
}
QString TVKJoinHiddenNetworkSheetModel::cancelButtonTitle() {
    return localized(QStringLiteral("Cancel"));
}

// --- Rename popover ---

TVKRenamePrinterModel::TVKRenamePrinterModel(const QString &printerName, bool renameRequested)
    : printerName_(printerName.isEmpty() ? QString() : printerName),
      fieldText_(fittingUtf8Prefix(printerName_, MaximumNameLength)), renamingEnabled_(renameRequested) {}

// Cuts by whole characters, so neither a surrogate pair nor a UTF-8 sequence is split. With a
// limit of 5, "aé€" takes 1 and 2 bytes, and the 3 of the last sign would make 6, so "aé" is
// returned.
QString TVKRenamePrinterModel::fittingUtf8Prefix(const QString &name, unsigned maximumBytes) {
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const QChar unit = name.at(end);
        const bool pair = unit.isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(unit, name.at(end + 1)) : char32_t(unit.unicode());
        // A lone surrogate is written as U+FFFD (3 bytes).
        const qsizetype width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // Stops at the first character that does not fit instead of trying shorter ones after it,
        // so the result is a true prefix.
        if (bytes + width > qsizetype(maximumBytes))
            break;
        bytes += width;
        end += pair ? 2 : 1;
    }
    // end counts UTF-16 units, which is what left expects, while bytes counts the encoded length.
    return name.left(end);
}

// An edit survives switching renaming off and on. Only an emptied field is filled again, with the
// device's name cut to the limit.
void TVKRenamePrinterModel::setRenamingEnabled(bool enabled) {
    if (enabled == renamingEnabled_)
        return;
    renamingEnabled_ = enabled;
    if (fieldText_.isEmpty())
        fieldText_ = fittingUtf8Prefix(printerName_, MaximumNameLength);
}

// On false the field text is unchanged and the refusal is recorded. This uses the formatter's
// display check, not the one prepareForClosing applies, so a text kept here may still not become
// the name.
bool TVKRenamePrinterModel::setFieldText(const QString &text) {
    if (!formatter_.isPartialStringValidForDisplay(text)) {
        noteRefusedName(text);
        return false;
    }
    fieldText_ = text;
    nameRefusal_.reset();
    return true;
}

// Blanks around the entry are dropped, so "  Office " becomes "Office". If the entry is empty or
// not valid, printerName_ keeps the earlier name and no refusal is recorded.
void TVKRenamePrinterModel::prepareForClosing() {
    const QString trimmed = fieldText_.trimmed();
    // Only a name the device may be given (the field may still show the device's own name as it
    // came, which the formatter would refuse).
    if (!trimmed.isEmpty() && trimmed != printerName_ && formatter_.isPartialStringValid(trimmed))
        printerName_ = trimmed;
}

QString TVKRenamePrinterModel::checkBoxTitle() {
    return localized(QStringLiteral("Rename Device (Optional)"));
}

} // namespace pravon
