#include "app/shell/standins/TVKSoftwareDownloadCache.h"

#include "platform/foundation/UserFolders.h"

#include <QCoreApplication>
#include <QDir>

namespace pravon {

TVKSoftwareDownloadCache &TVKSoftwareDownloadCache::defaultCache() {
    static TVKSoftwareDownloadCache cache;
    return cache;
}

QString TVKSoftwareDownloadCache::tempFolderPath() const {
    const Result<QString> temporary = UserFolders::temporaryFolder();
    return temporary.ok() ? temporary.value() + QStringLiteral("/SoftwareComponentDownloads") : QString();
}

void TVKSoftwareDownloadCache::deleteEntireTempFolder() {
    const QString path = tempFolderPath();
    QDir folder(path);
    if (!path.isEmpty() && folder.exists())
        folder.removeRecursively();
}

} // namespace pravon
