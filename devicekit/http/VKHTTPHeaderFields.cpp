#include "devicekit/http/VKHTTPHeaderFields.h"

namespace pravon {

namespace {

// Names compare without regard to case. Names of different lengths never match and names in
// the same spelling always do; checked first, these settle most comparisons.
bool sameName(const QString &a, const QString &b) {
    if (a.size() != b.size())
        return false;
    return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

VKHTTPHeaderFields::VKHTTPHeaderFields(std::initializer_list<Field> fields) : fields_(fields) {}

std::optional<QString> VKHTTPHeaderFields::value(const QString &name) const {
    for (const Field &f : fields_) {
        if (sameName(f.first, name))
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
        if (sameName(it->first, name)) {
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
    fields_.removeIf([&](const Field &f) { return sameName(f.first, name); });
}

VKHTTPHeaderFields VKHTTPHeaderFields::merged() const {
    // Most headers repeat no name: then the fields are shared as they are.
    bool repeated = false;
    for (qsizetype i = 1; i < fields_.size() && !repeated; ++i) {
        for (qsizetype j = 0; j < i && !repeated; ++j)
            repeated = sameName(fields_[i].first, fields_[j].first);
    }
    if (!repeated)
        return *this;
    VKHTTPHeaderFields out;
    for (const Field &f : fields_) {
        bool found = false;
        for (Field &o : out.fields_) {
            if (sameName(o.first, f.first)) {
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
