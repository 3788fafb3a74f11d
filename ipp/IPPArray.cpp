#include "ipp/IPPArray.h"

#include "ipp/IPPArchiver.h"

#include <algorithm>
#include <typeinfo>

namespace pravon {

QVariant IPPArray::objectValue() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(values_.size()));
    for (const IPPValuePtr &v : values_) {
        QVariant o = v->objectValue();
        list << (o.isValid() ? o : QVariant::fromValue(nullptr));
    }
    return list;
}

bool IPPArray::isEqual(const IPPValue &other) const {
    const auto *o = dynamic_cast<const IPPArray *>(&other);
    if (!o || o->values_.size() != values_.size())
        return false;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (!values_[i]->isEqual(*o->values_[i]))
            return false;
    return true;
}

std::size_t IPPArray::hash() const {
    std::size_t h = values_.size();
    for (const IPPValuePtr &v : values_)
        h = h * 31 + v->hash();
    return h;
}

QString IPPArray::description() const {
    QStringList parts;
    for (const IPPValuePtr &v : values_)
        parts << variantText(v->objectValue());
    return QStringLiteral("(%1) of %2").arg(parts.join(QStringLiteral(", ")), syntaxName());
}

void IPPArray::encodeField(IPPArchiver &archiver) const {
    // As a field alone (without a tag of its own): the first element's field, then the others
    // as additional values.
    values_.front()->encodeField(archiver);
    for (std::size_t i = 1; i < values_.size(); ++i)
        values_[i]->encodeWithName(archiver, {});
}

void IPPArray::encodeWithName(IPPArchiver &archiver, std::string_view name) const {
    // Elements a few places ahead are fetched while one is written. (Groups write their
    // attributes through IPPArchiver::encodeAttributes, which walks arrays itself.)
    constexpr std::size_t kAhead = 4;
    const std::size_t n = values_.size();
    for (std::size_t i = 0; i < std::min(n, kAhead); ++i)
        __builtin_prefetch(values_[i].get());
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            __builtin_prefetch(values_[i + kAhead].get());
        values_[i]->encodeWithName(archiver, i == 0 ? name : std::string_view());
    }
}

} // namespace pravon
