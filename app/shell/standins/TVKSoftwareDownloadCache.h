// The shared download cache of software packages. deleteEntireTempFolder deletes every file the
// cache knows and the application's own temporary download folder.
// Stand-in: the downloads themselves come with the software components subsystem; this holds
// only the folder clean-up that the application delegate drives at quit.
#pragma once

#include <QString>

namespace pravon {

class TVKSoftwareDownloadCache {
public:
    static TVKSoftwareDownloadCache &defaultCache();
    // The application's temporary download folder (under the per-user temporary folder).
    QString tempFolderPath() const;
    void deleteEntireTempFolder();
};

} // namespace pravon
