// The authentication information of a network association: a map with "wpaPassPhrase" (the WPA
// pass phrase) or "wepKeys" (the WEP keys), empty for an open network. The configuration
// processor makes it and the association write reads it. Plain values; any thread. The map
// holds secrets: never log it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace pravon::TVKWirelessAuthenticationInfo {

inline const QString WPAPassPhraseKey = QStringLiteral("wpaPassPhrase");
inline const QString WEPKeysKey = QStringLiteral("wepKeys");

QVariantMap com_qz_tarvik_authenticationInfoWithWPAPassPhrase(const QString &passPhrase);
QVariantMap com_qz_tarvik_authenticationInfoWithWEPKeys(const QStringList &keys);
// nullopt when the entry is missing or of another type.
std::optional<QString> com_qz_tarvik_WPAPassPhrase(const QVariantMap &info);
std::optional<QStringList> com_qz_tarvik_WEPKeys(const QVariantMap &info);

} // namespace pravon::TVKWirelessAuthenticationInfo
