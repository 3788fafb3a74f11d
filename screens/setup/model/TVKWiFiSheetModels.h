// The values of the two sheets that ask the user for what the Wi-Fi configuration cannot find
// itself, and of the rename popover, without widgets:
// - TVKNetworkPasswordSheetModel: the password of a chosen network (its rule follows the network's
//   Vesk encryption type: a WEP key, a WPA pass phrase, or none);
// - TVKJoinHiddenNetworkSheetModel: the name, security type and password of a network that is not
//   in the list, handed back as the network the device is asked to join;
// - TVKRenamePrinterModel: the check box and the Bonjour name of the rename popover (at most 63
//   bytes in UTF-8, no control, bidirectional or other format characters; blanks around a name
//   are dropped, an empty field keeps the previous name).
// Join is possible only when the entries are complete and valid by the network formatters.
// Passwords are held only as long as the owner keeps the model, never logged: the one a sheet
// hands on becomes a secret of the run's log (LogSecrets), in every form it travels in.
// Main thread only; each model owns its formatters.
#pragma once

#include "netconfig/wifi/TVKBonjourNameStringFormatter.h"
#include "netconfig/wifi/TVKSSIDFormatter.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"
#include "netconfig/wifi/TVKWEPPassphraseFormatter.h"
#include "netconfig/wifi/TVKWPAPassphraseFormatter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pravon {

// The formatter that checks a password of the Vesk encryption type: WEP keys for "WEP", pass
// phrases for the WPA types, none for "none" and types this program does not know.
const TVKStringFormatter *TVKPassphraseFormatterForEncryptionType(const QString &encryptionType);

class TVKNetworkPasswordSheetModel {
public:
    TVKNetworkPasswordSheetModel(QString networkName, QString encryptionType);

    const QString &networkName() const { return networkName_; }
    const QString &encryptionType() const { return encryptionType_; }
    const QString &password() const { return password_; }
    // The password as the sheet hands it to its owner; from now on the run's log never writes it.
    QString handOverPassword() const;
    // Also tells why the password is refused when it can never be complete (a raw key).
    void setPassword(const QString &password);
    // The field refused an edit (a paste too long, a character outside printable ASCII).
    void noteRefusedPassword(const QString &attempt);
    // The formatter's message for the last refusal; none while nothing was refused.
    const std::optional<QString> &passwordRefusal() const { return passwordRefusal_; }
    bool isPasswordVisible() const { return passwordVisible_; }
    void setPasswordVisible(bool visible) { passwordVisible_ = visible; }
    // Null when the type has no rule.
    const TVKStringFormatter *passwordFormatter() const { return passwordFormatter_; }
    bool shouldEnableJoinButton() const;
    // "The Wi-Fi network "Name" requires a WPA2 password.", with single blanks where the name
    // or the type is empty.
    QString networkPasswordDescription() const;

    static QString passwordTitle();
    static QString joinButtonTitle();
    static QString cancelButtonTitle();
    static QString showPasswordTitle();

private:
    QString networkName_;
    QString encryptionType_;
    QString password_;
    std::optional<QString> passwordRefusal_;
    bool passwordVisible_ = false;
    const TVKStringFormatter *passwordFormatter_ = nullptr;
};

class TVKJoinHiddenNetworkSheetModel {
public:
    struct SecurityChoice {
        QString encryptionType; // the Vesk type the choice stands for
        QString title;
    };

    // `discoveredNetworkSSIDs`: the names of the networks visible when the sheet is made (as typed
    // text, or as the bytes the air carries).
    explicit TVKJoinHiddenNetworkSheetModel(const QStringList &discoveredNetworkSSIDs = {});
    explicit TVKJoinHiddenNetworkSheetModel(QList<QByteArray> discoveredNetworkSSIDs);

    const QString &networkName() const { return networkName_; }
    // The typed name. While it reads as the preset's shown name (also after edits that restore
    // it), the network is the preset's bytes; any other text stands for its own UTF-8.
    void setNetworkName(const QString &name);
    // A listed network's name: its bytes as the air carries them (which need not be UTF-8, and
    // can be 32 bytes that take far more as text) and the text shown for them. As long as the
    // field shows that text, the network is joined by those bytes.
    void presetNetwork(const QByteArray &SSID, const QString &displayName);
    // The name's bytes as the device is told them.
    QByteArray SSIDBytes() const;
    // Whether the field shows the preset network's name (so the name means its bytes).
    bool showsPresetName() const;
    const QString &encryptionType() const { return encryptionType_; }
    // A change of type clears the typed password (and the message on it).
    void setEncryptionType(const QString &type);
    const QString &password() const { return password_; }
    // As for the password sheet: from now on the run's log never writes it.
    QString handOverPassword() const;
    // As for the password sheet: refusals are told by the type's formatter.
    void setPassword(const QString &password);
    void noteRefusedPassword(const QString &attempt);
    const std::optional<QString> &passwordRefusal() const { return passwordRefusal_; }
    bool isPasswordVisible() const { return passwordVisible_; }
    void setPasswordVisible(bool visible) { passwordVisible_ = visible; }
    const QList<QByteArray> &discoveredNetworkSSIDs() const { return discoveredNetworkSSIDs_; }

    const TVKStringFormatter &SSIDFormatter() const { return SSIDFormatter_; }
    const TVKStringFormatter *passphraseFormatter() const;
    bool shouldShowPasswordField() const { return encryptionType_ != QLatin1String("none"); }
    bool shouldEnableJoinButton() const;
    // The choices of the security pop-up, in order: none, WEP, WPA.
    static QList<SecurityChoice> securityChoices();
    // The network as entered (its name as upper-case hexadecimal bytes: the preset's, else the
    // typed text's UTF-8; infrastructure mode; discoverable when the name is among the visible
    // networks).
    TVKVeskWirelessNetworkPtr enteredNetwork() const;

    static QString sheetTitle();
    static QString descriptionLabelTitle();
    static QString networkNameLabelTitle();
    static QString securityLabelTitle();
    static QString passwordLabelTitle();
    static QString showPasswordButtonTitle();
    static QString joinButtonTitle();
    static QString cancelButtonTitle();

private:
    QList<QByteArray> discoveredNetworkSSIDs_;
    QString networkName_;
    std::optional<QByteArray> presetSSID_;
    QString presetName_;
    QString encryptionType_ = QStringLiteral("none");
    QString password_;
    std::optional<QString> passwordRefusal_;
    bool passwordVisible_ = false;
    TVKSSIDFormatter SSIDFormatter_;
};

class TVKRenamePrinterModel {
public:
    static constexpr unsigned MaximumNameLength = 63;

    // An empty name stays empty. A name longer than MaximumNameLength bytes in UTF-8 goes into the
    // field cut to that length on a character boundary, so that every edit of it can stand.
    TVKRenamePrinterModel(const QString &printerName, bool renameRequested);

    const QString &printerName() const { return printerName_; }
    bool isRenamingEnabled() const { return renamingEnabled_; }
    // Turning renaming on or off puts the name back into an emptied field; the field is
    // editable only while renaming is on.
    void setRenamingEnabled(bool enabled);
    bool isFieldEditable() const { return renamingEnabled_; }
    const QString &fieldText() const { return fieldText_; }
    // Refused (answers false, the field keeps its text) when the text cannot stand in the field;
    // then nameRefusal() says why, until a text is taken.
    bool setFieldText(const QString &text);
    // The field refused an edit by itself (a paste, a keystroke): `attempt` is the text it would
    // have left.
    void noteRefusedName(const QString &attempt) { nameRefusal_ = formatter_.refusalDescription(attempt); }
    // Why the last edit was refused, shown under the field; none once a text was taken.
    const std::optional<QString> &nameRefusal() const { return nameRefusal_; }
    // The popover is closing: the field's text, trimmed, becomes the name unless it is empty or
    // holds what a service instance name may not (TVKBonjourNameStringFormatter).
    void prepareForClosing();
    const TVKStringFormatter &formatter() const { return formatter_; }
    static QString checkBoxTitle();
    // The longest start of `name` that takes at most `maximumBytes` bytes in UTF-8, never
    // splitting a character.
    static QString fittingUtf8Prefix(const QString &name, unsigned maximumBytes);

private:
    QString printerName_;
    QString fieldText_;
    bool renamingEnabled_ = false;
    std::optional<QString> nameRefusal_;
    TVKBonjourNameStringFormatter formatter_{MaximumNameLength};
};

} // namespace pravon
