// Keyed coding of objects: the interface an archivable class implements, how coded objects ride
// inside QVariant trees (maps and lists may hold them beside plain values), the archive's named
// limits and its error codes.
//
// An archive is a tree (no shared references): every value is a plain value (null, bool,
// integer, double, string, bytes, date-time, URL, UUID, string-keyed map, list) or a coded
// object, written as its class name and its keyed fields. Decoding makes coded objects only
// through factories registered under their class names (CodingRegistry), and only for class
// names the decoding caller allows; plain values are always allowed.
// Threads: plain values; see KeyedArchiver and KeyedUnarchiver.
#pragma once

#include "platform/foundation/Error.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <memory>

namespace pravon {

class KeyedArchiver;
class KeyedUnarchiver;

class ICoding {
public:
    virtual ~ICoding() = default;
    // The name the archive records and decoding looks up in CodingRegistry; a class may answer
    // another class's name to be decoded as that class.
    virtual QString className() const = 0;
    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;
};

using CodingObject = std::shared_ptr<ICoding>;

} // namespace pravon

// Declared before any template below names the metatype: a declaration after first use is an
// error for compilers that instantiate QMetaType::fromType at the point of definition.
Q_DECLARE_METATYPE(pravon::CodingObject)

namespace pravon {

namespace KeyedArchiveLimits {
// Larger archives are refused before parsing (and never written).
inline constexpr qsizetype MaxArchiveSize = 4 * 1024 * 1024;
// Containers (maps, lists, objects and their field maps) nested deeper are refused, so that
// decoding recursion stays bounded.
inline constexpr int MaxNestingDepth = 64;
// Values of every kind (map keys included) in one archive; bounds memory and work.
inline constexpr int MaxItemCount = 256 * 1024;
inline constexpr int MaxClassNameLength = 256;
} // namespace KeyedArchiveLimits

struct KeyedArchiveError {
    static inline const QString Domain = QStringLiteral("pravon.KeyedArchive");
    enum Code {
        ReadCorrupt = 1,     // not an archive of this format, truncated, or malformed
        InvalidValue = 2,    // a value of the wrong kind for the key, or one that cannot be encoded
        UnknownClass = 3,    // no factory registered for the class name
        ClassNotAllowed = 4, // a registered class that the caller did not allow
        LimitExceeded = 5,   // size, nesting depth or item count over its limit
    };
    static Error make(int code, const QString &description) { return Error::make(Domain, code, description); }
};

// Wraps a coded object for a QVariant tree (a null object gives an invalid QVariant).
QVariant codingVariant(CodingObject object);
bool isCodingObject(const QVariant &value);
// The coded object of a QVariant, cast to T; nullptr when it holds none or another class.
template <typename T = ICoding> std::shared_ptr<T> codingObjectCast(const QVariant &value) {
    if (value.metaType() != QMetaType::fromType<CodingObject>())
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.value<CodingObject>());
}

} // namespace pravon
