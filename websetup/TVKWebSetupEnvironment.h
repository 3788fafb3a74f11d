// What the web-setup managers and their local setup tasks are made with: where the two setup-task
// plug-ins are and who may own them, how a device's task host is made, the DNS-SD backend of the
// scanner-service check, the per-model settings table, how the device's PPDs are fetched, and
// the control kit's style for the local plug-in's views. standard() gives the program's; tests
// give their own.
//
// Threads: the main thread. Owns: its values; the functions it holds own what they capture.
#pragma once

#include "platform/dnssd/IDNSSDBackend.h"
#include "platform/foundation/Duration.h"
#include "websetup/TVKLocalSetupTaskPresentation.h"

#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/types.h>

namespace pravon {

class ITVKPPDsFetcher;
class TVKSetupTaskHost;

struct TVKWebSetupEnvironment {
    // The settings that move the two plug-ins (their defaults: the program's own plug-ins folder
    // and the maker's utilities folder).
    static inline const QString SetupSequencePlugInPathKey = QStringLiteral("SetupSequencePlugInPath");
    static inline const QString LocalSetupTaskPlugInPathKey = QStringLiteral("LocalSetupTaskPlugInPath");
    static inline const QString SetupSequencePlugInName = QStringLiteral("Nimbo.setupsequence");
    static inline const QString LocalSetupTaskPlugInName = QStringLiteral("LocalSetup.qztask");

    QString setupSequencePlugInPath;
    QString localSetupTaskPlugInPath;
    // Who may own a plug-in and every folder above it (see TVKPlugInLoader).
    std::set<uid_t> plugInOwners;
    // A new task host for one device; none: a host without usage tracker or service client.
    std::function<std::shared_ptr<TVKSetupTaskHost>()> makeTaskHost;
    // The scanner-service check's backend; null: the process-wide one.
    std::shared_ptr<IDNSSDBackend> dnssd;
    Seconds scannerServiceResolveTimeout{10.0};
    // The per-model settings ("DeviceExtendedInfo" of the device-matching table), keyed by model.
    std::function<QVariantMap()> deviceExtendedInfo;
    // A fetcher of the PPDs the local print server holds for product names.
    std::function<std::shared_ptr<ITVKPPDsFetcher>(const QStringList &products)> makePPDsFetcher;
    // The control kit's fonts, colours and controls; none where no widgets are made.
    std::function<std::optional<TVKPresentationStyle>()> presentationStyle;

    // The program's: paths from the settings, the shared DNS-SD backend, the device-matching
    // table, the print server's PPDs; the task host and the style are for the application to add.
    static TVKWebSetupEnvironment standard();
    // The plug-in folder the program ships its setup sequence in: lib/pravon/plugins beside the
    // program's bin folder.
    static QString builtInPlugInsPath();
};

} // namespace pravon
