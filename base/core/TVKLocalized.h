// The program's texts: a key's translation from the main bundle's strings table, with its "%@"
// and "%n$@" placeholders filled by the arguments' string forms (TVKObjCFormat), so that a text
// with two arguments takes them in the order its translation names. Without arguments the
// translation comes back as it is (a lone "%" stays). Without a translation the key itself is
// the text, or `english` where the key is symbolic (a name, not the English text). Any thread
// once the application's translators are installed.
#pragma once

#include "base/core/TVKObjCFormat.h"
#include "platform/foundation/Bundle.h"

#include <QString>
#include <QStringList>

namespace pravon {

// A key of a table other than the default one, or a symbolic key with its English text.
struct TVKTextKey {
    QString key;
    QString english;  // the text without a translation; the key when empty
    QString table;    // Bundle's default table when empty
};

template <typename... Args>
QString localized(const TVKTextKey &text, const Args &...arguments) {
    const QString translated = Bundle::mainBundle().localizedString(text.key, text.english, text.table);
    if constexpr (sizeof...(Args) == 0)
        return translated;
    else
        return TVKObjCFormat(translated, QStringList{QString(arguments)...});
}

template <typename... Args>
QString localized(const QString &key, const Args &...arguments) {
    return localized(TVKTextKey{key, {}, {}}, arguments...);
}

} // namespace pravon
