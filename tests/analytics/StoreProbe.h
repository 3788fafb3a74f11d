// Reads an activity store file the way an outside observer would: a read-only SQLite
// connection of its own, which neither takes the store's ownership lock nor opens, creates or
// repairs anything. Tests use it to see what reached the disk while a store object holds the
// file. Any thread.
#pragma once

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKActivityToDataTransformer.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdint>
#include <sqlite3.h>

namespace pravon::test {

// The event labels of the stored hits in order of their time (ties by insertion); empty when
// the file is missing or cannot be read.
inline QStringList storedLabels(const QString &path) {
    QStringList labels;
    if (!QFileInfo::exists(path))
        return labels;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT activity FROM activity_request ORDER BY timestamp, id", -1, &s, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(s, 0));
                const auto hit = TLKActivityToDataTransformer::reverseTransformedValue(
                    QByteArray(bytes, sqlite3_column_bytes(s, 0)));
                labels << (hit ? hit->eventLabel() : QString());
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return labels;
}

inline std::uint64_t storedRecordCount(const QString &path) {
    return std::uint64_t(storedLabels(path).size());
}

} // namespace pravon::test
