/*
 * Keeps one hash table behind a mutex, under keys joined from identifier and version. The calls
 * that take an identifier and version build the key and pass it to the key-based calls, which do
 * the locking. The mutex is not recursive, so the former must not hold it when they call the
 * latter.
 */
#include "software/listing/TVKSoftwareComponentsInfoCache.h"

namespace pravon {

TVKSoftwareComponentsInfoCache &TVKSoftwareComponentsInfoCache::sharedInstance() {
    static TVKSoftwareComponentsInfoCache instance;
    return instance;
}

QString TVKSoftwareComponentsInfoCache::keyForIdentifier(const QString &identifier, const QString &version) {
    if (identifier.isEmpty() || version.isEmpty())
        return QString();
    return identifier + QLatin1Char(':') + version;
}

std::optional<TVKSoftwareComponentInfo>
TVKSoftwareComponentsInfoCache::componentInfoForIdentifier(const QString &identifier, const QString &version) const {
    const QString key = keyForIdentifier(identifier, version);
    if (key.isNull())
        return std::nullopt;
    return objectForKey(key);
}

void TVKSoftwareComponentsInfoCache::setSize(std::optional<quint64> size, std::optional<QUrl> downloadURL,
                                             const QString &identifier, const QString &version) {
    const QString key = keyForIdentifier(identifier, version);
    if (key.isNull())
        return;
    // Nothing is merged with the old entry: storing a size alone over an entry that had a URL
    // loses that URL.
    if (!size && !downloadURL)
        removeObjectForKey(key);
    else
        setObject(TVKSoftwareComponentInfo{size, downloadURL}, key);
}

std::optional<TVKSoftwareComponentInfo> TVKSoftwareComponentsInfoCache::objectForKey(const QString &key) const {
    std::lock_guard lock(mutex_);
    const auto it = cache_.constFind(key);
    if (it == cache_.constEnd())
        return std::nullopt;
    // The copy is made before the guard releases the lock, so a caller's entry is not touched by a
    // later insert or remove.
    return *it;
}

void TVKSoftwareComponentsInfoCache::setObject(const TVKSoftwareComponentInfo &info, const QString &key) {
    std::lock_guard lock(mutex_);
    cache_.insert(key, info);
}

void TVKSoftwareComponentsInfoCache::removeObjectForKey(const QString &key) {
    std::lock_guard lock(mutex_);
    cache_.remove(key);
}

void TVKSoftwareComponentsInfoCache::removeAllObjects() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

} // namespace pravon
