/*
 * Checks keyed archives and turns them back into QVariant trees. unarchivedObject first has
 * validate walk the raw bytes, then parses them, checks the envelope and decodes the root with
 * decodeValue. For a coded object, decodeCodedObject finds the registered factory and hands it an
 * unarchiver over that object's fields; the factory reads them with the decode methods, and
 * decodeObject leads back into decodeValue. The unarchivers of one decoding share a Context
 * holding the first error, and once that is set the whole result is discarded.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <limits>

namespace pravon {

namespace {

// For failures found before a Context exists; during decoding they go through fail instead.
Error corrupt(const QString &description) {
    return KeyedArchiveError::make(KeyedArchiveError::ReadCorrupt, description);
}

// Tags never follow one another in this format; a run of them is refused early because the
// CBOR value parser recurses once per tag.
constexpr int MaxConsecutiveTags = 1;

} // namespace

// Checks the structure and the limits without building values, and knows nothing of the envelope
// or of classes. It must run before the data is parsed into a tree, and the archiver runs it on
// its own output, so a change to a limit affects writing and reading alike.
Status KeyedUnarchiver::validate(const QByteArray &data) {
    if (data.size() > KeyedArchiveLimits::MaxArchiveSize)
        return KeyedArchiveError::make(
            KeyedArchiveError::LimitExceeded,
            QStringLiteral("The archive is larger than %1 bytes.").arg(KeyedArchiveLimits::MaxArchiveSize));
    if (data.isEmpty())
        return corrupt(QStringLiteral("The archive is empty."));

    // An iterative walk over the items: bounded work and stack whatever the input claims.
    QCborStreamReader reader(data);
    // depth counts the containers now open, items everything met so far, and tagRun the tags since
    // the last item that was not a tag.
    int depth = 0;
    int items = 0;
    int tagRun = 0;
    for (;;) {
        // Tested first on every turn, before the reader is asked for an item's type or for the end
        // of a container.
        if (reader.lastError() != QCborError::NoError)
            return corrupt(
                QStringLiteral("The archive is malformed: %1.").arg(reader.lastError().toString()));
        // An exhausted container is closed before another item is counted. For {"a": [1]} depth
        // goes 1, 2, 1, 0, and reaching 0 ends the walk, leaving any further bytes to the offset
        // check after the loop.
        if (depth > 0 && !reader.hasNext()) {
            if (!reader.leaveContainer())
                return corrupt(
                    QStringLiteral("The archive is malformed: %1.").arg(reader.lastError().toString()));
            if (--depth == 0)
                break;
            continue;
        }
        // Containers, map keys and tags count as well as values. A coded object with one integer
        // field costs six: tag, array, class name, field map, key and integer.
        if (++items > KeyedArchiveLimits::MaxItemCount)
            return KeyedArchiveError::make(KeyedArchiveError::LimitExceeded,
                                QStringLiteral("The archive holds more than %1 values.")
                                    .arg(KeyedArchiveLimits::MaxItemCount));
        const QCborStreamReader::Type type = reader.type();
        if (type == QCborStreamReader::Invalid)
            return corrupt(QStringLiteral("The archive is truncated or malformed."));
        // A tag is not a value by itself, so the walk goes on to the item it applies to, even at
        // depth 0. That item resets tagRun, so tags on neighbouring values do not add up.
        if (type == QCborStreamReader::Tag) {
            if (++tagRun > MaxConsecutiveTags)
                return corrupt(QStringLiteral("The archive holds nested tags."));
            if (!reader.next())
                return corrupt(QStringLiteral("The archive is truncated or malformed."));
            continue;
        }
        tagRun = 0;
        if (type == QCborStreamReader::Array || type == QCborStreamReader::Map) {
            // The same bound as in the archiver: 64 containers may be open at once, and the 65th
            // is refused.
            if (depth >= KeyedArchiveLimits::MaxNestingDepth)
                return KeyedArchiveError::make(KeyedArchiveError::LimitExceeded,
                                    QStringLiteral("The archive is nested deeper than %1 levels.")
                                        .arg(KeyedArchiveLimits::MaxNestingDepth));
            if (!reader.enterContainer())
                return corrupt(QStringLiteral("The archive is truncated or malformed."));
            ++depth;
            continue;
        }
        // A scalar or a string (next() reads strings chunk by chunk and checks their lengths
        // against the data present).
        if (!reader.next())
            return corrupt(QStringLiteral("The archive is truncated or malformed."));
        // A lone scalar is a complete item and passes here; unarchivedObject refuses it later
        // because it is not a map.
        if (depth == 0)
            break;
    }
    if (reader.lastError() != QCborError::NoError)
        return corrupt(QStringLiteral("The archive is malformed: %1.").arg(reader.lastError().toString()));
    // The walk ends with the first complete item, so anything after it shows only as an offset
    // short of the data's size.
    if (reader.currentOffset() != data.size())
        return corrupt(QStringLiteral("The archive has data after its end."));
    return Status::success();
}

// The order matters: fromCbor builds the whole tree in memory, so the limits must have been
// checked by then. Problems with the envelope are reported as ReadCorrupt, before any factory
// runs.
Result<QVariant> KeyedUnarchiver::unarchivedObject(const QByteArray &data, const ClassSet &allowedClasses) {
    if (Status s = validate(data); !s)
        return s.error();
    QCborParserError parseError;
    const QCborValue top = QCborValue::fromCbor(data, &parseError);
    if (parseError.error != QCborError::NoError)
        return corrupt(QStringLiteral("The archive is malformed: %1.").arg(parseError.errorString()));
    if (!top.isMap())
        return corrupt(QStringLiteral("The data is not a keyed archive."));
    const QCborMap envelope = top.toMap();
    if (envelope.value(QStringLiteral("archiver")).toString() != KeyedArchiver::ArchiverName)
        return corrupt(QStringLiteral("The data is not a keyed archive."));
    const QCborValue version = envelope.value(QStringLiteral("version"));
    // toInteger truncates a double, so without isInteger a version of 1.5 would pass as 1.
    if (!version.isInteger() || version.toInteger() != KeyedArchiver::FormatVersion)
        return corrupt(QStringLiteral("The keyed archive's version is not supported."));
    // Tests for the key, not its value: a null root is valid and decodes to an invalid QVariant.
    if (!envelope.contains(QStringLiteral("root")))
        return corrupt(QStringLiteral("The keyed archive has no root."));

    // One Context serves the whole decoding, so an error deep inside a nested object is seen at
    // every level above it.
    auto context = std::make_shared<Context>();
    QVariant root = decodeValue(context, envelope.value(QStringLiteral("root")), allowedClasses);
    if (context->error)
        return *context->error;
    return root;
}

// Keeps the first error, as later ones are often only its consequences.
void KeyedUnarchiver::fail(Context &context, int code, const QString &description) {
    if (!context.error)
        context.error = KeyedArchiveError::make(code, description);
}

// Recursion is bounded because validate has limited the nesting. Types may come back changed from
// what was archived: integers as 64-bit, a QStringList as a QVariantList, a hash as a map, and a
// null string or null object as an invalid QVariant.
QVariant KeyedUnarchiver::decodeValue(const std::shared_ptr<Context> &context, const QCborValue &value,
                                      const ClassSet &allowedClasses) {
    if (context->error)
        return {};
    switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
        return {};
    case QCborValue::False:
        return false;
    case QCborValue::True:
        return true;
    case QCborValue::Integer:
        return value.toInteger();
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::String:
        return value.toString();
    case QCborValue::ByteArray:
        return value.toByteArray();
    case QCborValue::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) {
            fail(*context, KeyedArchiveError::ReadCorrupt,
                 QStringLiteral("The archive holds an invalid date."));
            return {};
        }
        return dt;
    }
    case QCborValue::Url:
        return value.toUrl();
    case QCborValue::Uuid:
        return value.toUuid();
    case QCborValue::Array: {
        QVariantList list;
        const QCborArray array = value.toArray();
        list.reserve(array.size());
        for (const QCborValue &item : array) {
            list.append(decodeValue(context, item, allowedClasses));
            // Leaves at the first failure, so neither the rest of the array is walked nor a
            // partial list returned.
            if (context->error)
                return {};
        }
        return list;
    }
    case QCborValue::Map: {
        QVariantMap map;
        const QCborMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            // QVariantMap has string keys only, so another kind of key has no place in the result.
            if (!it.key().isString()) {
                fail(*context, KeyedArchiveError::ReadCorrupt,
                     QStringLiteral("The archive holds a map key that is not a string."));
                return {};
            }
            // If the archive repeats a key, the later value replaces the earlier one.
            map.insert(it.key().toString(), decodeValue(context, it.value(), allowedClasses));
            if (context->error)
                return {};
        }
        return map;
    }
    case QCborValue::Tag:
        // Dates, URLs and UUIDs arrive as value types of their own and are handled above; a tag
        // left over here must be the object tag, or the value is refused.
        if (value.tag() == QCborTag(KeyedArchiver::ObjectTag))
            return decodeCodedObject(context, value, allowedClasses);
        break;
    default:
        break;
    }
    fail(*context, KeyedArchiveError::ReadCorrupt,
         QStringLiteral("The archive holds a value of an unsupported kind."));
    return {};
}

QVariant KeyedUnarchiver::decodeCodedObject(const std::shared_ptr<Context> &context, const QCborValue &tagged,
                                            const ClassSet &allowedClasses) {
    const QCborValue inner = tagged.taggedValue();
    // toArray gives an empty array for any other type, so it can be called before the isArray
    // check. The size is tested before either element is looked at.
    const QCborArray parts = inner.toArray();
    if (!inner.isArray() || parts.size() != 2 || !parts.at(0).isString() || !parts.at(1).isMap()) {
        fail(*context, KeyedArchiveError::ReadCorrupt,
             QStringLiteral("The archive holds a malformed object."));
        return {};
    }
    const QString name = parts.at(0).toString();
    if (name.isEmpty() || name.size() > KeyedArchiveLimits::MaxClassNameLength) {
        fail(*context, KeyedArchiveError::ReadCorrupt,
             QStringLiteral("The archive holds an object without a usable class name."));
        return {};
    }
    // Looked up before the allowed set is consulted, so an unregistered name is reported as
    // UnknownClass even when the caller did not allow it either.
    const CodingRegistry::Factory factory = CodingRegistry::factory(name);
    if (!factory) {
        fail(*context, KeyedArchiveError::UnknownClass,
             QStringLiteral("The archive holds an object of the unknown class %1.").arg(name));
        return {};
    }
    // Must stay ahead of the factory call, so that no decoding code of a class the caller did not
    // allow is run.
    if (!allowedClasses.contains(name)) {
        fail(*context, KeyedArchiveError::ClassNotAllowed,
             QStringLiteral("The archive holds an object of the class %1, which is not allowed here.")
                 .arg(name));
        return {};
    }
    // The coder is not given allowedClasses. For nested objects the factory passes a set to
    // decodeObject, so the caller's set does not by itself reach into an object's fields.
    KeyedUnarchiver coder(context, name, parts.at(1).toMap());
    CodingObject object = factory(coder);
    // A factory may return an object although one of its fields failed; the shared error decides,
    // and the object is dropped. A null object without an error becomes an invalid QVariant.
    if (context->error)
        return {};
    return codingVariant(std::move(object));
}

// True also for a key stored with null, which the typed decode methods treat like an absent one.
bool KeyedUnarchiver::containsValue(const QString &key) const {
    return fields_.contains(key);
}

// An object's field map does not pass through decodeValue's key check, so it may hold other kinds
// of key; they are left out here.
QStringList KeyedUnarchiver::allKeys() const {
    QStringList keys;
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (it.key().isString())
            keys.append(it.key().toString());
    }
    return keys;
}

// Does not stop the factory that calls it. Later decodeObject calls return an invalid QVariant,
// while the typed methods still read their fields.
void KeyedUnarchiver::failWithError(const Error &error) {
    if (!context_->error)
        context_->error = error;
}

// expected carries its own article, giving for example: The value for "size" of Shape is not an
// integer. All three texts go in with one arg call, so a percent sign in a key from the archive is
// not expanded.
void KeyedUnarchiver::wrongKind(const QString &key, const char *expected) {
    fail(*context_, KeyedArchiveError::InvalidValue,
         QStringLiteral("The value for \"%1\" of %2 is not %3.")
             .arg(key, className_, QLatin1String(expected)));
}

namespace {
// The typed methods answer an absent field with a default value and no error, so a class can read
// archives written before a field was added.
bool isAbsent(const QCborValue &v) {
    return v.isUndefined() || v.isNull();
}
} // namespace

// Sets the pattern for the typed methods: default when absent, value when of the right kind,
// otherwise an error and the default. A factory that must tell an absent field from false can ask
// containsValue.
bool KeyedUnarchiver::decodeBool(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return false;
    if (v.isBool())
        return v.toBool();
    wrongKind(key, "a boolean");
    return false;
}

qint32 KeyedUnarchiver::decodeInt32(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return 0;
    if (v.isInteger()) {
        const qint64 n = v.toInteger();
        // A value outside the range falls through to wrongKind instead of being cut off:
        // 2147483647 is returned, 2147483648 fails the decoding.
        if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
            return qint32(n);
    }
    wrongKind(key, "a 32-bit integer");
    return 0;
}

qint64 KeyedUnarchiver::decodeInt64(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return 0;
    // Integers only: a double is refused even when it is whole, whereas decodeDouble accepts both
    // kinds.
    if (v.isInteger())
        return v.toInteger();
    wrongKind(key, "an integer");
    return 0;
}

double KeyedUnarchiver::decodeDouble(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return 0.0;
    if (v.isDouble())
        return v.toDouble();
    // Above 2^53 the conversion can round: 9007199254740993 becomes 9007199254740992.
    if (v.isInteger())
        return double(v.toInteger());
    wrongKind(key, "a number");
    return 0.0;
}

// An absent or null field gives a null QString, so a null string written by encodeString comes
// back as null.
QString KeyedUnarchiver::decodeString(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return {};
    if (v.isString())
        return v.toString();
    wrongKind(key, "a string");
    return {};
}

QByteArray KeyedUnarchiver::decodeBytes(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return {};
    if (v.isByteArray())
        return v.toByteArray();
    wrongKind(key, "bytes");
    return {};
}

QDateTime KeyedUnarchiver::decodeDate(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return {};
    // An invalid date in a typed field is reported as InvalidValue with its key; the same date met
    // by decodeValue is ReadCorrupt.
    if (v.isDateTime() && v.toDateTime().isValid())
        return v.toDateTime();
    wrongKind(key, "a date");
    return {};
}

QUrl KeyedUnarchiver::decodeUrl(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return {};
    // Only a value stored as a URL is accepted; a plain string holding an address is the wrong
    // kind.
    if (v.isUrl())
        return v.toUrl();
    wrongKind(key, "a URL");
    return {};
}

// An absent field gives the null UUID, which looks the same as a stored null UUID.
QUuid KeyedUnarchiver::decodeUuid(const QString &key) {
    const QCborValue v = field(key);
    if (isAbsent(v))
        return {};
    if (v.isUuid())
        return v.toUuid();
    wrongKind(key, "a UUID");
    return {};
}

// allowedClasses applies to this field and to the lists and maps inside it. Null needs no test
// here, since decodeValue also turns it into an invalid QVariant. A failure lands in the shared
// Context and so fails the whole decoding, not just this field.
QVariant KeyedUnarchiver::decodeObject(const QString &key, const ClassSet &allowedClasses) {
    const QCborValue v = field(key);
    if (v.isUndefined())
        return {};
    return decodeValue(context_, v, allowedClasses);
}

} // namespace pravon
