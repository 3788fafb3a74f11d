// Records what the Bonjour service browser reports.
#pragma once

#include "discovery/bonjour/ITVKBonjourServiceBrowserDelegate.h"
#include "discovery/bonjour/TVKBonjourService.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace pravon::test {

// Turns the browser's callbacks into state that a test can compare afterwards: an ordered event
// list, two counters and a map of the found services. Finds and removals share one list, so their
// relative order can be checked. The map is only added to, so a service stays available there
// after its removal.
struct RecordingBonjourDelegate : ITVKBonjourServiceBrowserDelegate {
    QStringList events; // "+<identifier>", "-<identifier>" or "-nil"
    std::map<QString, std::shared_ptr<TVKBonjourService>> found;
    int willSearch = 0, didStop = 0;
    void printServiceBrowserWillSearch(TVKBonjourServiceBrowser &) override { ++willSearch; }
    void printServiceBrowserDidStopSearch(TVKBonjourServiceBrowser &) override { ++didStop; }
    void printServiceBrowserDidFindPrintService(TVKBonjourServiceBrowser &, const std::shared_ptr<TVKBonjourService> &s,
                                                bool moreComing) override {
        events << "+" + s->identifier();
        found[s->identifier()] = s;
        // Fails the running test if a find announces that more will follow.
        EXPECT_FALSE(moreComing);
    }
    void printServiceBrowserDidRemovePrintService(TVKBonjourServiceBrowser &,
                                                  const std::shared_ptr<TVKBonjourService> &s, bool) override {
        // A removal may come with a null service, which is logged as "-nil" instead of being
        // dereferenced.
        events << (s ? "-" + s->identifier() : QStringLiteral("-nil"));
    }
    bool has(const QString &event) const { return events.contains(event); }
};

} // namespace pravon::test
