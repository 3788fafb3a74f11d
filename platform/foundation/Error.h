// Error values: a domain, an integer code and user information, with the lower-level error
// (when there is one) under UnderlyingErrorKey. Plain values, copied freely between threads.
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace pravon {

struct Error {
    static inline const QString UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
    static inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");

    QString domain;
    int code = 0;
    QVariantMap userInfo;

    Error() = default;
    Error(QString domain_, int code_, QVariantMap userInfo_ = {})
        : domain(std::move(domain_)), code(code_), userInfo(std::move(userInfo_)) {}

    // Convenience: an error with a description and, optionally, the error that caused it.
    static Error make(const QString &domain, int code, const QString &description,
                      const std::optional<Error> &underlying = std::nullopt);

    std::optional<Error> underlyingError() const;
    void setUnderlyingError(const Error &underlying);
    QString localizedDescription() const;
    // "domain code (name): description" for logs, the code as errorCodeText gives it
    // (ErrorCodeNames.h), with the underlying error's in brackets.
    QString toString() const;

    bool operator==(const Error &other) const;
};

// Errors of POSIX calls (errno values).
struct POSIXError {
    static QString domain() { return QStringLiteral("NSPOSIXErrorDomain"); }
    static Error make(int code, const QString &description = {}) {
        return Error::make(domain(), code, description);
    }
    // The error of an errno value, described by the system's text for it.
    static Error withSystemDescription(int code);
};

// A value or an error, for functions that would otherwise return a flag and an out-error.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(data_); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return std::get<T>(data_); }
    T &value() & { return std::get<T>(data_); }
    T &&value() && { return std::get<T>(std::move(data_)); }
    const Error &error() const { return std::get<Error>(data_); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> data_;
};

// The result of work that yields nothing but may fail.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}
    static Status success() { return {}; }
    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return *error_; }

private:
    std::optional<Error> error_;
};

} // namespace pravon

Q_DECLARE_METATYPE(pravon::Error)
