// An immutable UUID value with its text and 16-byte forms. A plain value, shared freely
// between threads.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>

namespace pravon {

class VKUUID {
public:
    explicit VKUUID(const QUuid &rawUUID) : rawUUID_(rawUUID) {}

    // A new random UUID.
    static std::optional<VKUUID> uniqueUUID();
    // The UUID of 16 bytes; nullopt for no bytes.
    static std::optional<VKUUID> UUIDWithBytes(const unsigned char *bytes);
    // The UUID of exactly 16 bytes; nullopt for any other length.
    static std::optional<VKUUID> UUIDWithData(const QByteArray &data);

    const QUuid &rawUUID() const { return rawUUID_; }
    // 8-4-4-4-12 upper-case hexadecimal digits.
    QString stringRepresentation() const;
    QString description() const { return stringRepresentation(); }
    QByteArray data() const { return rawUUID_.toRfc4122(); }

    bool operator==(const VKUUID &other) const { return rawUUID_ == other.rawUUID_; }

private:
    QUuid rawUUID_;
};

inline size_t qHash(const VKUUID &uuid, size_t seed = 0) { return qHash(uuid.rawUUID(), seed); }

} // namespace pravon
