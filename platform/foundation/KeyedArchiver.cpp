/*
 * Turns a tree of QVariants into CBOR bytes. archivedData encodes the root recursively through
 * encodeValue, wraps it in the envelope and validates the result. Each coded object gets an
 * archiver of its own, whose encode methods fill that object's field map; nested objects come back
 * into encodeValue through encodeObject. The first error in an archiver stops its further value
 * encoding and is copied outwards from object to object until archivedData returns it.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/KeyedUnarchiver.h"

#include <QCborArray>
#include <limits>

namespace pravon {

namespace {

} // namespace

Result<QByteArray> KeyedArchiver::archivedData(const QVariant &root) {
    // The envelope map is the first container; the root value sits inside it.
    KeyedArchiver top(1);
    // A failed encodeValue returns a placeholder, so rootValue means something only once error_
    // has been checked.
    const QCborValue rootValue = top.encodeValue(root, 1);
    if (top.error_)
        return *top.error_;
    QCborMap envelope;
    envelope.insert(QStringLiteral("archiver"), ArchiverName);
    envelope.insert(QStringLiteral("version"), FormatVersion);
    envelope.insert(QStringLiteral("root"), rootValue);
    // Encoding checks nesting as it goes, but total size and item count only here, on the finished
    // bytes.
    QByteArray data = envelope.toCborValue().toCbor();
    // Never write what the unarchiver would refuse.
    if (Status s = KeyedUnarchiver::validate(data); !s)
        return s.error();
    return data;
}

// As with the other encode methods, writing a key a second time replaces its earlier value.
void KeyedArchiver::encodeBool(const QString &key, bool value) {
    fields_.insert(key, value);
}
// Both integer widths are stored alike, so decodeInt64 can read this field too; the 32-bit range
// is checked by decodeInt32.
void KeyedArchiver::encodeInt32(const QString &key, qint32 value) {
    fields_.insert(key, qint64(value));
}
void KeyedArchiver::encodeInt64(const QString &key, qint64 value) {
    fields_.insert(key, value);
}
void KeyedArchiver::encodeDouble(const QString &key, double value) {
    fields_.insert(key, value);
}

void KeyedArchiver::encodeString(const QString &key, const QString &value) {
    fields_.insert(key, value.isNull() ? QCborValue(nullptr) : QCborValue(value));
}

// Unlike a null string, a null byte array is written as empty bytes, not as null.
void KeyedArchiver::encodeBytes(const QString &key, const QByteArray &value) {
    fields_.insert(key, value);
}
// Goes through encodeValue for its validity check: an invalid date fails the archiving.
void KeyedArchiver::encodeDate(const QString &key, const QDateTime &value) {
    encodeObject(key, QVariant(value));
}
void KeyedArchiver::encodeUrl(const QString &key, const QUrl &value) {
    fields_.insert(key, QCborValue(value));
}
void KeyedArchiver::encodeUuid(const QString &key, const QUuid &value) {
    fields_.insert(key, QCborValue(value));
}

// depth_ already counts this object's array and field map. A root object sits inside one
// container, the envelope, so its fields are encoded at depth 3.
void KeyedArchiver::encodeObject(const QString &key, const QVariant &value) {
    fields_.insert(key, encodeValue(value, depth_));
}

// Does not interrupt encodeWithCoder: the object may go on adding fields, but they are thrown away
// with the failed archive.
void KeyedArchiver::failWithError(const Error &error) {
    if (!error_)
        error_ = error;
}

// `depth` is the number of containers around the value.
QCborValue KeyedArchiver::encodeValue(const QVariant &value, int depth) {
    // After an error the remaining siblings return at once, so the loops below need no check of
    // their own.
    if (error_)
        return {};
    const auto enterContainer = [&]() {
        // A container with 63 around it becomes the 64th and is accepted; with 64 around it, it is
        // refused.
        if (depth + 1 > KeyedArchiveLimits::MaxNestingDepth) {
            failWithError(KeyedArchiveError::make(KeyedArchiveError::LimitExceeded,
                                       QStringLiteral("The value is nested too deeply to be archived.")));
            return false;
        }
        return true;
    };

    const int type = value.metaType().id();
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QCborValue(nullptr);
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    // Values of these types fit a signed 64-bit integer, so they need no range check, unlike the
    // unsigned ones below.
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QCborValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        // 9223372036854775807 is the largest value accepted; one more would turn negative in the
        // cast to qint64.
        if (n > qulonglong(std::numeric_limits<qint64>::max())) {
            failWithError(KeyedArchiveError::make(
                KeyedArchiveError::InvalidValue,
                QStringLiteral("An unsigned integer above the 64-bit signed range cannot be archived.")));
            return {};
        }
        return QCborValue(qint64(n));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return QCborValue(value.toDouble());
    case QMetaType::QString: {
        const QString s = value.toString();
        return s.isNull() ? QCborValue(nullptr) : QCborValue(s);
    }
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) {
            failWithError(KeyedArchiveError::make(KeyedArchiveError::InvalidValue,
                                       QStringLiteral("An invalid date cannot be archived.")));
            return {};
        }
        return QCborValue(dt);
    }
    case QMetaType::QUrl:
        return QCborValue(value.toUrl());
    case QMetaType::QUuid:
        return QCborValue(value.toUuid());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        if (!enterContainer())
            return {};
        QCborMap map;
        QVariantMap source;
        if (type == QMetaType::QVariantMap) {
            source = value.toMap();
        } else {
            // A hash iterates in no fixed order; going through a sorted QVariantMap makes equal
            // hashes give equal bytes.
            const QVariantHash hash = value.toHash();
            for (auto it = hash.begin(); it != hash.end(); ++it)
                source.insert(it.key(), it.value());
        }
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), encodeValue(it.value(), depth + 1));
        return map;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        if (!enterContainer())
            return {};
        QCborArray array;
        for (const QVariant &item : value.toList())
            array.append(encodeValue(item, depth + 1));
        return array;
    }
    default:
        break;
    }

    // The metatype id of CodingObject is assigned at run time, so it cannot be a case label and is
    // tested after the switch.
    if (value.metaType() == QMetaType::fromType<CodingObject>()) {
        const CodingObject object = value.value<CodingObject>();
        if (!object)
            return QCborValue(nullptr);
        const QString name = object->className();
        // Validation of the finished archive does not look at class names, so this is where an
        // unusable one is caught when writing.
        if (name.isEmpty() || name.size() > KeyedArchiveLimits::MaxClassNameLength) {
            failWithError(KeyedArchiveError::make(KeyedArchiveError::InvalidValue,
                                       QStringLiteral("A coded object has no usable class name.")));
            return {};
        }
        // The object is the array [name, fields] with its fields map inside it.
        if (depth + 2 > KeyedArchiveLimits::MaxNestingDepth) {
            failWithError(KeyedArchiveError::make(KeyedArchiveError::LimitExceeded,
                                       QStringLiteral("The value is nested too deeply to be archived.")));
            return {};
        }
        // A separate archiver keeps this object's keys apart from those of the object around it.
        // Depth grows by two per object, so in a chain starting at the root 31 objects fit (the
        // last one's fields at depth 63) and the 32nd is refused. The same limit ends the
        // recursion when objects refer to each other in a circle.
        KeyedArchiver coder(depth + 2);
        object->encodeWithCoder(coder);
        // The inner archiver is about to be destroyed, so its error must be copied out here or the
        // failure would be lost.
        if (coder.error_) {
            failWithError(*coder.error_);
            return {};
        }
        return QCborValue(QCborTag(ObjectTag), QCborArray{name, coder.fields_});
    }

    failWithError(KeyedArchiveError::make(KeyedArchiveError::InvalidValue,
                               QStringLiteral("A value of type %1 cannot be archived.")
                                   .arg(QString::fromLatin1(value.metaType().name()))));
    return {};
}

} // namespace pravon
