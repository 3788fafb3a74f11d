#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"

namespace pravon::TVKWirelessAuthenticationInfo {

QVariantMap com_qz_tarvik_authenticationInfoWithWPAPassPhrase(const QString &passPhrase) {
    return {{WPAPassPhraseKey, passPhrase}};
}

QVariantMap com_qz_tarvik_authenticationInfoWithWEPKeys(const QStringList &keys) {
    return {{WEPKeysKey, keys}};
}

std::optional<QString> com_qz_tarvik_WPAPassPhrase(const QVariantMap &info) {
    const QVariant value = info.value(WPAPassPhraseKey);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> com_qz_tarvik_WEPKeys(const QVariantMap &info) {
    const QVariant value = info.value(WEPKeysKey);
    if (value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toStringList();
}

} // namespace pravon::TVKWirelessAuthenticationInfo
