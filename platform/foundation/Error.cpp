/*
 * Builds, describes and compares error values, and names their codes for logs. The description and
 * the underlying error live in userInfo, so a whole chain of errors travels inside one value. Code
 * names sit in a mutex-guarded table per domain, except POSIX names, which the C library supplies;
 * toString joins both sources into one line.
 */
#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorCodeNames.h"

#include <QHash>
#include <cstring>
#include <mutex>

namespace pravon {

Error POSIXError::withSystemDescription(int code) {
    return make(code, QString::fromLocal8Bit(std::strerror(code)));
}

Error Error::make(const QString &domain, int code, const QString &description,
                  const std::optional<Error> &underlying) {
    Error e(domain, code);
    if (!description.isEmpty())
        e.userInfo.insert(LocalizedDescriptionKey, description);
    if (underlying)
        e.setUnderlyingError(*underlying);
    return e;
}

std::optional<Error> Error::underlyingError() const {
    const QVariant v = userInfo.value(UnderlyingErrorKey);
    // An absent key gives an invalid QVariant, which does not convert, so the answer is nullopt.
    if (v.canConvert<Error>())
        return v.value<Error>();
    return std::nullopt;
}

void Error::setUnderlyingError(const Error &underlying) {
    userInfo.insert(UnderlyingErrorKey, QVariant::fromValue(underlying));
}

QString Error::localizedDescription() const {
    const QString d = userInfo.value(LocalizedDescriptionKey).toString();
    if (!d.isEmpty())
        return d;
    // Both arguments go in with one arg call, so a "%2" inside the domain is not replaced in turn.
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(domain, QString::number(code));
}

namespace {

struct CodeNameTable {
    std::mutex mutex;
    QHash<QString, QHash<int, QString>> names;
};

CodeNameTable &codeNameTable() {
    static CodeNameTable table;
    return table;
}

} // namespace

bool ErrorCodeNames::add(const QString &domain, std::initializer_list<std::pair<int, const char *>> names) {
    CodeNameTable &table = codeNameTable();
    const std::lock_guard<std::mutex> lock(table.mutex);
    // operator[] creates the domain on first use; later calls merge into it, and a code given
    // again takes the newer name.
    QHash<int, QString> &codes = table.names[domain];
    for (const auto &[code, name] : names)
        codes.insert(code, QString::fromLatin1(name));
    return true;
}

QString ErrorCodeNames::name(const QString &domain, int code) {
    // POSIX names are answered before the lock, and names added for this domain are not consulted.
    // Codes of 0 or below have no name.
    if (domain == POSIXError::domain()) {
        // The symbolic name ("ECONNREFUSED"); the C library knows every errno it can set.
        const char *symbol = code > 0 ? strerrorname_np(code) : nullptr;
        return symbol ? QString::fromLatin1(symbol) : QString();
    }
    CodeNameTable &table = codeNameTable();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto domainNames = table.names.constFind(domain);
    return domainNames == table.names.cend() ? QString() : domainNames->value(code);
}

QString errorCodeText(const Error &error) {
    const QString name = ErrorCodeNames::name(error.domain, error.code);
    return name.isEmpty() ? QString::number(error.code) : QStringLiteral("%1 (%2)").arg(error.code).arg(name);
}

QString Error::toString() const {
    QString s = QStringLiteral("%1 %2: %3").arg(domain, errorCodeText(*this), localizedDescription());
    // Recurses down the chain, so a cause with its own cause gives nested brackets.
    if (auto u = underlyingError())
        s += QStringLiteral(" (underlying: %1)").arg(u->toString());
    return s;
}

bool Error::operator==(const Error &other) const {
    return domain == other.domain && code == other.code && userInfo == other.userInfo;
}

} // namespace pravon
