// One record of the offline activity store: a pending hit (or the URL of a request stored
// instead of a hit), its time, and whether it has been handed on to be sent (state 1). Records
// are identified by TLKActivityRequestID, the row identifier of the store file; a record not yet
// saved has a provisional negative identifier.
// Threads: the store's queue (records belong to the store that made them). Owns its hit.
#pragma once

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <memory>

namespace pravon {

class TLKActivity;

struct TLKActivityRequestID {
    std::int64_t value = 0;
    bool isValid() const { return value != 0; }
    bool isTemporary() const { return value < 0; }
    bool operator==(const TLKActivityRequestID &) const = default;
    QString toString() const { return QStringLiteral("x-activity-request://%1").arg(value); }
};

struct TLKActivityRequest {
    static inline const QString EntityName = QStringLiteral("ActivityRequest");
    static constexpr std::uint16_t MarkedState = 1;

    TLKActivityRequestID objectID;
    double timestamp = 0;
    std::shared_ptr<TLKActivity> activity; // none for a stored URL request
    QString urlString;                     // null for a hit
    std::uint16_t state = 0;

    QString description() const;
};

} // namespace pravon

Q_DECLARE_METATYPE(pravon::TLKActivityRequestID)
