// Parser of the value of WWW-Authenticate header fields: a list of challenges, each a scheme with
// either a token68 or a list of name=value parameters. Pure parsing of outside input with named
// limits; usable from any thread.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <optional>

namespace pravon {

struct VKAuthenticationChallengeInfo {
    QString scheme;                            // as sent; compare without regard to case
    QString token68;                           // empty unless the challenge carries one
    QList<QPair<QString, QString>> parameters; // names lower-cased, values unquoted

    std::optional<QString> parameter(const QString &lowerCaseName) const;
    bool isScheme(const QString &name) const { return scheme.compare(name, Qt::CaseInsensitive) == 0; }
};

class VKWWWAuthenticateParser {
public:
    static constexpr qsizetype kMaximumValueLength = 16 * 1024;
    static constexpr int kMaximumChallenges = 16;
    static constexpr int kMaximumParameters = 32;
    static constexpr qsizetype kMaximumQuotedStringLength = 4096;

    // The challenges of the value (several fields joined by ", " parse as one value); nullopt when
    // the value is malformed or beyond the limits.
    static std::optional<QList<VKAuthenticationChallengeInfo>> parse(QStringView value);
};

} // namespace pravon
