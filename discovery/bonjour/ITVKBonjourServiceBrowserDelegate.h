// What the Bonjour service browser tells its owner. Every member is optional: the defaults do
// nothing. Called on the thread the browser runs on.
#pragma once

#include <memory>

namespace pravon {

class NetService;
class TVKBonjourService;
class TVKBonjourServiceBrowser;

class ITVKBonjourServiceBrowserDelegate {
public:
    virtual ~ITVKBonjourServiceBrowserDelegate() = default;
    // A browser of one service type is about to search.
    virtual void printServiceBrowserWillSearch(TVKBonjourServiceBrowser &browser) {}
    // A browser of one service type stopped searching.
    virtual void printServiceBrowserDidStopSearch(TVKBonjourServiceBrowser &browser) {}
    // Declared for owners; the browser never asks and resolves every service it finds.
    virtual bool printServiceBrowserShouldResolvePrintService(TVKBonjourServiceBrowser &browser, NetService &service) {
        return true;
    }
    // A service was found, resolved and admitted; moreComing is always false.
    virtual void printServiceBrowserDidFindPrintService(TVKBonjourServiceBrowser &browser,
                                                        const std::shared_ptr<TVKBonjourService> &service,
                                                        bool moreComing) {}
    // A service was withdrawn: the object reported for it, or null when none was (it never
    // resolved or was not admitted).
    virtual void printServiceBrowserDidRemovePrintService(TVKBonjourServiceBrowser &browser,
                                                          const std::shared_ptr<TVKBonjourService> &service,
                                                          bool moreComing) {}
};

} // namespace pravon
