// Delegates that record what a browser and a service tell them.
#pragma once

#include "platform/dnssd/NetService.h"
#include "platform/dnssd/NetServiceBrowser.h"

#include <QStringList>

namespace pravon::test {

// Each callback appends one word to `events` in the order it arrives, so a test can compare the
// whole sequence. The bool parameter of the found and removed callbacks is ignored.
struct RecordingBrowserDelegate : INetServiceBrowserDelegate {
    QStringList events; // "will", "stop", "fail", "+name", "-name"
    // Keeps a shared reference to each service told, and a removal does not take it out. A test
    // can therefore still read a service after its "-name" event.
    std::vector<std::shared_ptr<NetService>> found;
    void netServiceBrowserWillSearch(NetServiceBrowser &) override { events << "will"; }
    void netServiceBrowserDidStopSearch(NetServiceBrowser &) override { events << "stop"; }
    QVariantMap lastError; // of the last "fail"
    void netServiceBrowserDidNotSearch(NetServiceBrowser &, const QVariantMap &error) override {
        events << "fail";
        lastError = error;
    }
    void netServiceBrowserDidFindService(NetServiceBrowser &, const std::shared_ptr<NetService> &service,
                                         bool) override {
        events << "+" + service->name();
        found.push_back(service);
    }
    void netServiceBrowserDidRemoveService(NetServiceBrowser &, const std::shared_ptr<NetService> &service,
                                           bool) override {
        events << "-" + service->name();
    }
    bool has(const QString &event) const { return events.contains(event); }
};

// Counts add up over several resolves on one service, so a second failure is awaited as `failed ==
// 2`. `lastError` keeps the last failure even when a later resolve succeeds.
struct RecordingServiceDelegate : INetServiceDelegate {
    int resolved = 0;
    int failed = 0;
    QVariantMap lastError;
    void netServiceDidResolveAddress(NetService &) override { ++resolved; }
    void netServiceDidNotResolve(NetService &, const QVariantMap &error) override {
        ++failed;
        lastError = error;
    }
};

} // namespace pravon::test
