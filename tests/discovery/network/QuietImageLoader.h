// An image loader for the tests that find printers on the network: its device-data server is a
// closed loopback port and it gives up after 2 seconds, so no test waits on or reaches an image
// server; and the configured-printer search over a network printers manager that uses it.
// Header-only; main thread.
#pragma once

#include "discovery/images/TVKImageLoader.h"
#include "discovery/network/TVKConfiguredPrinterSearcher.h"
#include "discovery/network/TVKNetworkPrintersManager.h"

#include <QUrl>
#include <memory>

namespace pravon::test {

inline std::shared_ptr<TVKImageLoader> quietImageLoader() {
    TVKImageLoader::Configuration quiet;
    quiet.deviceDataServerURL = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    quiet.networkTimeout = 2;
    return TVKImageLoader::make(quiet);
}

// A configured-printer searcher whose network printers managers load images with `imageLoader`.
inline std::shared_ptr<TVKConfiguredPrinterSearcher>
networkPrintersSearcher(const std::shared_ptr<TVKImageLoader> &imageLoader) {
    auto searcher = TVKConfiguredPrinterSearcher::make();
    searcher->setPrintersManagerFactory([imageLoader] {
        auto printersManager = TVKNetworkPrintersManager::make();
        printersManager->setImageLoader(imageLoader);
        return printersManager;
    });
    return searcher;
}

} // namespace pravon::test
