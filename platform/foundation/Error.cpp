#include "platform/foundation/Error.h"

#include <cstring>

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
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(domain).arg(code);
}

QString Error::toString() const {
    QString s = QStringLiteral("%1 %2: %3").arg(domain).arg(code).arg(localizedDescription());
    if (auto u = underlyingError())
        s += QStringLiteral(" (underlying: %1)").arg(u->toString());
    return s;
}

bool Error::operator==(const Error &other) const {
    return domain == other.domain && code == other.code && userInfo == other.userInfo;
}

} // namespace pravon
