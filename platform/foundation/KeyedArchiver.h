// Writes keyed archives (CBOR): `archivedData(root)` encodes a value tree whose coded objects
// write their fields through the encode* methods of the archiver handed to encodeWithCoder.
//
// Format: a CBOR map {"archiver": "pravon.KeyedArchiver", "version": 1, "root": value}. Plain
// values are CBOR's own (date-times tag 0, URLs tag 32, UUIDs tag 37); a coded object is tag 27
// over the array [class name, map of its fields].
// Threads: one archiving runs on one thread; archivers are made by archivedData only.
#pragma once

#include "platform/foundation/Coding.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <optional>

namespace pravon {

class KeyedArchiver {
public:
    static inline const QString ArchiverName = QStringLiteral("pravon.KeyedArchiver");
    static constexpr int FormatVersion = 1;
    static constexpr quint64 ObjectTag = 27;

    // The archive of a value tree (see Coding.h for what it may hold). Fails with InvalidValue
    // for a value of an unsupported type, LimitExceeded past a limit, or the first error a coded
    // object reported with failWithError.
    static Result<QByteArray> archivedData(const QVariant &root);
    static Result<QByteArray> archivedData(const CodingObject &root) {
        return archivedData(codingVariant(root));
    }

    void encodeBool(const QString &key, bool value);
    void encodeInt32(const QString &key, qint32 value);
    void encodeInt64(const QString &key, qint64 value);
    void encodeDouble(const QString &key, double value);
    void encodeString(const QString &key, const QString &value); // a null string is written as null
    void encodeBytes(const QString &key, const QByteArray &value);
    void encodeDate(const QString &key, const QDateTime &value);
    void encodeUrl(const QString &key, const QUrl &value);
    void encodeUuid(const QString &key, const QUuid &value);
    // Any value the archive can hold, coded objects and containers of them included.
    void encodeObject(const QString &key, const QVariant &value);
    void encodeObject(const QString &key, const CodingObject &object) {
        encodeObject(key, codingVariant(object));
    }

    // Makes the archiving fail with this error (the first one reported wins).
    void failWithError(const Error &error);
    bool failed() const { return error_.has_value(); }

    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

private:
    explicit KeyedArchiver(int depth) : depth_(depth) {}
    QCborValue encodeValue(const QVariant &value, int depth);

    int depth_;
    QCborMap fields_;
    std::optional<Error> error_;
};

} // namespace pravon
