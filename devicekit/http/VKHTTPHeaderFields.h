// The header fields of an HTTP message: name/value pairs in the order they were set or received,
// looked up by name without regard to case. A plain value; no thread affinity.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace pravon {

class VKHTTPHeaderFields {
public:
    using Field = QPair<QString, QString>;

    VKHTTPHeaderFields() = default;
    VKHTTPHeaderFields(std::initializer_list<Field> fields);
    explicit VKHTTPHeaderFields(QList<Field> fields) : fields_(std::move(fields)) {}

    // The value of the first field of that name; nullopt when there is none.
    std::optional<QString> value(const QString &name) const;
    QString valueOr(const QString &name, const QString &fallback = {}) const;
    bool contains(const QString &name) const { return value(name).has_value(); }

    // Replaces every field of that name by one field with the value, kept at the place of the
    // first one (appended when there was none).
    void set(const QString &name, const QString &value);
    // Adds a field after the others, keeping fields of the same name.
    void append(const QString &name, const QString &value);
    void remove(const QString &name);

    // The same fields with repeated names joined into one field by ", " (the way a response
    // header is handed to callers as a name-to-value dictionary).
    VKHTTPHeaderFields merged() const;

    const QList<Field> &fields() const { return fields_; }
    int size() const { return int(fields_.size()); }
    bool isEmpty() const { return fields_.isEmpty(); }

    bool operator==(const VKHTTPHeaderFields &other) const { return fields_ == other.fields_; }

private:
    QList<Field> fields_;
};

} // namespace pravon
