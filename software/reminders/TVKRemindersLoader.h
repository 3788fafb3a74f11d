// Finds the content bundle of each recommended component, one after the other: a valid copy
// kept from an earlier run in the per-locale folder of the user's caches, or else the
// component's reminder package (a zip archive at its download URL, fetched over the fallback
// schemes), unpacked into the component's folder, checked and installed there as
// "Content.bundle". Each source's archive is checked before it counts (its listed size, then
// its unpacked content): one that is cut short, broken or not valid fails its source, and the
// next source is tried. For every component the delegate receives one TVKReminderItem, with the
// bundle's path or without content; nothing is reported as an error.
//
// A bundle is valid only when its signature holds against the trust anchors and was made by the
// expected signing origin (the maker's, the one our own programs are signed with), and its
// identifier and short version are the component's. An invalid bundle is deleted, so that the
// next load fetches it again. Archives are unpacked with limits (Limits) and never outside the
// component's folder.
//
// Folders: base = <caches>/Reminders_<country>_<language> (both lower case; caches: the user's
// cache folder of the application, else its private temporary folder); component =
// base/<identifier>_<version>; downloads and the moved archives go to fresh folders below
// "ReminderDownloads" and "ReminderInstallations" of the software download folder and are
// deleted once they have served.
//
// Threads: the main thread (the download and the unpacking report there). Owns its download and
// unarchiver; the delegate is not owned (clear it or cancel before it goes).
#pragma once

#include "software/components/ITVKSoftwareComponent.h"
#include "software/downloads/TVKFileDownload.h"
#include "software/downloads/TVKFileDownloadDelegate.h"
#include "software/downloads/TVKZipUnarchiver.h"
#include "software/downloads/TVKZipUnarchiverDelegate.h"
#include "software/reminders/TVKRemindersLoaderDelegate.h"
#include "software/tools/TVKSignatureTrust.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace pravon {

class TVKSoftwareDownloadCache;

class TVKRemindersLoader : private TVKFileDownloadDelegate, private TVKZipUnarchiverDelegate {
public:
    static inline const QString ContentBundleName = QStringLiteral("Content.bundle");
    static inline const QString DownloadsFolderName = QStringLiteral("ReminderDownloads");
    static inline const QString InstallationsFolderName = QStringLiteral("ReminderInstallations");

    struct Configuration {
        // The signing origin content must be signed by; content is refused while it is empty.
        QString signingOrigin;
        TVKSignatureTrust trust = TVKSignatureTrust::fromSettings();
        // The per-locale folder of installed content; worked out from `locale` when empty.
        QString baseFolderPath;
        QLocale locale = QLocale();
        // The software download folder; the shared cache's when null.
        TVKSoftwareDownloadCache *downloadCache = nullptr;
        // The bounds of unpacking one reminder package.
        TVKZipUnarchiver::Limits limits = defaultLimits();
        // Makes the download task of each source; the downloads' own unless set.
        TVKFileDownload::TaskFactory taskFactory;
    };
    static TVKZipUnarchiver::Limits defaultLimits();

    TVKRemindersLoader(QList<std::shared_ptr<const ITVKSoftwareComponent>> components,
                       Configuration configuration);
    ~TVKRemindersLoader() override;
    TVKRemindersLoader(const TVKRemindersLoader &) = delete;
    TVKRemindersLoader &operator=(const TVKRemindersLoader &) = delete;

    // Ignored while loading or for an empty list.
    void startLoading();
    // Ignored unless loading; stops the download and the unpacking; the delegate hears nothing
    // more.
    void cancelLoading();

    const QList<std::shared_ptr<const ITVKSoftwareComponent>> &components() const { return components_; }
    bool isLoading() const { return loading_; }
    TVKRemindersLoaderDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKRemindersLoaderDelegate *delegate) { delegate_ = delegate; }
    const TVKFileDownload *download() const { return download_.get(); }
    const TVKZipUnarchiver *unarchiver() const { return unarchiver_.get(); }
    QString baseFolderPath() const { return baseFolderPath_; }
    QStringList supportedURLSchemes() const;

    // The base folder for a locale: <caches folder>/Reminders_<country>_<language>.
    static QString baseFolderPathForLocale(const QLocale &locale);
    // True when the bundle at the path is signed by `signingOrigin` (a valid signature against
    // `trust`) and carries the component's identifier and version.
    static bool isResourceValidAtPath(const QString &path, const ITVKSoftwareComponent &component,
                                      const QString &signingOrigin, const TVKSignatureTrust &trust);

    QString componentFolder(const ITVKSoftwareComponent &component) const;
    QString contentBundlePath(const ITVKSoftwareComponent &component) const;
    QUrl fileDownloadFolderURL() const;
    QUrl reminderInstallationsFolderURL() const;

private:
    bool isResourceValidAtPath(const QString &path, const ITVKSoftwareComponent &component) const;
    void loadFirstComponent();
    void handleFirstComponentFinished(const QString &path);
    void dropDownload();
    void dropUnarchiver();
    TVKSoftwareDownloadCache &downloadCache() const;

    // A source's archive, delivered: unpacked into the component's folder and its bundle checked;
    // the verdict follows once the unpacking has ended.
    void checkDownloadedArchive(const QUrl &location, TVKFileDownload::FileCheckVerdict verdict);

    // TVKFileDownloadDelegate
    void fileDownloadDidCreateDestination(TVKFileDownload &download, const QUrl &fileURL,
                                          const QUrl &sourceURL) override;
    void fileDownloadDidFinish(TVKFileDownload &download, const QUrl &sourceURL,
                               const QUrl &location) override;
    void fileDownloadDidFail(TVKFileDownload &download, const std::optional<Error> &error, int sourceIndex,
                             bool &stop) override;
    // TVKZipUnarchiverDelegate
    void zipUnarchiverDidFinish(TVKZipUnarchiver *unarchiver, const std::optional<Error> &error) override;

    QList<std::shared_ptr<const ITVKSoftwareComponent>> components_;
    Configuration configuration_;
    QList<std::shared_ptr<const ITVKSoftwareComponent>> componentsQueue_;
    bool loading_ = false;
    TVKRemindersLoaderDelegate *delegate_ = nullptr;
    std::unique_ptr<TVKFileDownload> download_;
    std::unique_ptr<TVKZipUnarchiver> unarchiver_;
    QString archivePath_;
    // The verdict on the archive being unpacked, and the bundle of the archive that passed.
    TVKFileDownload::FileCheckVerdict pendingVerdict_;
    QString checkedBundle_;
    QString baseFolderPath_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pravon
