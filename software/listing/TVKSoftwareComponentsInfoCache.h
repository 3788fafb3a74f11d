// What is known of a software package for the life of the process, by identifier and version:
// its size in bytes and a download URL. The listing operation reads sizes from it and stores the
// sizes it measures; the component installer stores the size and source of each download it
// starts. Kept in memory only.
//
// Threads: any; one process-wide instance made under a one-time guard, entries replaced whole
// under a lock.
#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <mutex>
#include <optional>

namespace pravon {

// One entry: either value may be absent.
struct TVKSoftwareComponentInfo {
    std::optional<quint64> size;
    std::optional<QUrl> downloadURL;
};

class TVKSoftwareComponentsInfoCache {
public:
    static TVKSoftwareComponentsInfoCache &sharedInstance();

    // "<identifier>:<version>"; null when either is null or empty (nothing is then read or stored).
    static QString keyForIdentifier(const QString &identifier, const QString &version);

    std::optional<TVKSoftwareComponentInfo> componentInfoForIdentifier(const QString &identifier,
                                                                       const QString &version) const;
    // Without a key nothing happens; an entry with neither value removes the key, any other
    // replaces what was stored under it.
    void setSize(std::optional<quint64> size, std::optional<QUrl> downloadURL, const QString &identifier,
                 const QString &version);

    std::optional<TVKSoftwareComponentInfo> objectForKey(const QString &key) const;
    void setObject(const TVKSoftwareComponentInfo &info, const QString &key);
    void removeObjectForKey(const QString &key);
    void removeAllObjects();

private:
    mutable std::mutex mutex_;
    QHash<QString, TVKSoftwareComponentInfo> cache_;
};

} // namespace pravon
