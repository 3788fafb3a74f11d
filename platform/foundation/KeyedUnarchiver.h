// Reads keyed archives written by KeyedArchiver, for outside input: the archive's size, nesting
// depth and item count are checked against KeyedArchiveLimits before anything is built, and a
// coded object is made only when its class is registered (CodingRegistry) and allowed by the
// caller. The classes allowed at the top level are the caller's; inside a coded object, each
// decodeObject call names the classes allowed for that key.
//
// Decoding a key that is absent gives the empty value of its kind (null, false, 0) without
// error; a value of the wrong kind gives the empty value and makes the whole decoding fail
// (InvalidValue), so a factory may read its fields and let the unarchiver report the problem.
// Threads: one decoding runs on one thread; unarchivers are made by unarchivedObject only.
#pragma once

#include "platform/foundation/Coding.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <memory>
#include <optional>

namespace pravon {

class KeyedUnarchiver {
public:
    using ClassSet = QSet<QString>;

    // The root value of an archive. A null root decodes as an invalid QVariant.
    static Result<QVariant> unarchivedObject(const QByteArray &data, const ClassSet &allowedClasses);
    // The root as a coded object of class T (InvalidValue when it is anything else).
    template <typename T>
    static Result<std::shared_ptr<T>> unarchivedObjectOfClass(const QByteArray &data,
                                                              const ClassSet &allowedClasses) {
        Result<QVariant> root = unarchivedObject(data, allowedClasses);
        if (!root)
            return root.error();
        if (auto object = codingObjectCast<T>(root.value()))
            return object;
        return Error::make(KeyedArchiveError::Domain, KeyedArchiveError::InvalidValue,
                           QStringLiteral("The archive's root is not of the expected class."));
    }

    // Checks that data is one well-formed CBOR item within KeyedArchiveLimits, without building
    // anything (unarchivedObject does this first; the archiver checks what it wrote).
    static Status validate(const QByteArray &data);

    // The class name of the object being decoded.
    QString className() const { return className_; }
    bool containsValue(const QString &key) const;
    QStringList allKeys() const;

    bool decodeBool(const QString &key);
    qint32 decodeInt32(const QString &key); // an integer outside the 32-bit range is InvalidValue
    qint64 decodeInt64(const QString &key);
    double decodeDouble(const QString &key); // integers are accepted
    QString decodeString(const QString &key);
    QByteArray decodeBytes(const QString &key);
    QDateTime decodeDate(const QString &key);
    QUrl decodeUrl(const QString &key);
    QUuid decodeUuid(const QString &key);
    // Any value; coded objects in it (at any depth of its maps and lists) must be of the given
    // classes (ClassNotAllowed otherwise; UnknownClass when not registered).
    QVariant decodeObject(const QString &key, const ClassSet &allowedClasses = {});
    // A coded object of class T under the key; nullptr when absent or null; InvalidValue when
    // the key holds anything else.
    template <typename T>
    std::shared_ptr<T> decodeObjectOfClass(const QString &key, const ClassSet &allowedClasses) {
        const QVariant v = decodeObject(key, allowedClasses);
        if (!v.isValid() || failed())
            return nullptr;
        if (auto object = codingObjectCast<T>(v))
            return object;
        failWithError(
            Error::make(KeyedArchiveError::Domain, KeyedArchiveError::InvalidValue,
                        QStringLiteral("The value for \"%1\" is not of the expected class.").arg(key)));
        return nullptr;
    }

    // Makes the whole decoding fail with this error (the first one reported wins).
    void failWithError(const Error &error);
    bool failed() const { return context_->error.has_value(); }

    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

private:
    struct Context {
        std::optional<Error> error;
    };
    KeyedUnarchiver(std::shared_ptr<Context> context, QString className, QCborMap fields)
        : context_(std::move(context)), className_(std::move(className)), fields_(std::move(fields)) {}
    static QVariant decodeValue(const std::shared_ptr<Context> &context, const QCborValue &value,
                                const ClassSet &allowedClasses);
    static QVariant decodeCodedObject(const std::shared_ptr<Context> &context, const QCborValue &tagged,
                                      const ClassSet &allowedClasses);
    static void fail(Context &context, int code, const QString &description);
    // The value under the key (undefined when absent).
    QCborValue field(const QString &key) const { return fields_.value(key); }
    void wrongKind(const QString &key, const char *expected);

    std::shared_ptr<Context> context_;
    QString className_;
    QCborMap fields_;
};

} // namespace pravon
