// Applications set up by a test: each scheme's handlers in order, the files they are read from,
// and a record of every URL opened (or a refusal to open). Main thread only; owns its lists.
#pragma once

#include "platform/desktop/IDesktopApplications.h"

#include <QHash>
#include <functional>

namespace pravon {

class SimulatedDesktopApplications : public IDesktopApplications {
public:
    QHash<QString, std::vector<DesktopApplication>> handlers;
    // Applications applicationAt finds, by desktop-file path.
    QHash<QString, DesktopApplication> files;
    struct Opened {
        QUrl url;
        QString desktopFilePath;
    };
    std::vector<Opened> opened;
    bool refuseToOpen = false;
    // The process id an open answers (0: not known).
    qint64 startedPid = 0;
    // Runs after each successful open (a test starts its simulated process here).
    std::function<void(const Opened &)> onOpen;

    std::vector<DesktopApplication> applicationsForScheme(const QString &scheme) override {
        return handlers.value(scheme.toLower());
    }
    Result<DesktopApplication> applicationAt(const QString &path) override {
        if (!files.contains(path))
            return Error::make(DesktopEntry::errorDomain(), DesktopEntry::Unreadable,
                               QStringLiteral("no file"));
        return files.value(path);
    }
    Result<qint64> openURLWithApplication(const QUrl &url, const DesktopApplication &application) override {
        if (refuseToOpen)
            return Error::make(DesktopEntry::errorDomain(), DesktopEntry::BadExecLine,
                               QStringLiteral("refused"));
        opened.push_back({url, application.desktopFilePath});
        if (onOpen)
            onOpen(opened.back());
        return startedPid;
    }
};

} // namespace pravon
