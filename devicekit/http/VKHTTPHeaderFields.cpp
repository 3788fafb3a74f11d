#include "VKHTTPHeaderFields.h"

namespace pravon {

VKHTTPHeaderFields::VKHTTPHeaderFields(std::initializer_list<Field> fields) : fields_(fields) {}

std::optional<QString> VKHTTPHeaderFields::value(const QString &name) const {
    for (const Field &f : fields_) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return f.second;
    }
    return std::nullopt;
}

QString VKHTTPHeaderFields::valueOr(const QString &name, const QString &fallback) const {
    return value(name).value_or(fallback);
}

void VKHTTPHeaderFields::set(const QString &name, const QString &value) {
    bool placed = false;
    for (auto it = fields_.begin(); it != fields_.end();) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0) {
            if (!placed) {
                *it = {name, value};
                placed = true;
                ++it;
            } else {
                it = fields_.erase(it);
            }
        } else {
            ++it;
        }
    }
    if (!placed)
        fields_.append({name, value});
}

void VKHTTPHeaderFields::append(const QString &name, const QString &value) {
    fields_.append({name, value});
}

void VKHTTPHeaderFields::remove(const QString &name) {
    fields_.removeIf([&](const Field &f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

VKHTTPHeaderFields VKHTTPHeaderFields::merged() const {
    VKHTTPHeaderFields out;
    for (const Field &f : fields_) {
        bool found = false;
        for (Field &o : out.fields_) {
            if (o.first.compare(f.first, Qt::CaseInsensitive) == 0) {
                o.second += QStringLiteral(", ") + f.second;
                found = true;
                break;
            }
        }
        if (!found)
            out.fields_.append(f);
    }
    return out;
}

} // namespace pravon
