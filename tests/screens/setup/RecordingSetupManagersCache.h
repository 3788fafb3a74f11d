// A web-setup managers cache for the screens' tests that records what it is asked: the devices
// it starts a setup for and the managers it shuts down; it may refuse. Its managers are made
// without a plug-in and never started. Main thread only; the record is shared with the test.
#pragma once

#include "websetup/ITVKNimboSetupManagersCache.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/TVKPlugInLoader.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace pravon::test {

// A managers cache that records what it is asked; its managers are never started.
struct CacheRecord {
    bool refuse = false;
    QList<std::shared_ptr<ITVKPrinter>> startedFor;
    QList<std::shared_ptr<TVKNimboSetupManager>> made;
    QList<std::shared_ptr<TVKNimboSetupManager>> shutDown;
};
class RecordingSetupManagersCache : public ITVKNimboSetupManagersCache {
public:
    explicit RecordingSetupManagersCache(std::shared_ptr<CacheRecord> record) : record_(std::move(record)) {}
    std::shared_ptr<TVKNimboSetupManager> startSetupForPrinter(const std::shared_ptr<ITVKPrinter> &printer) override {
        record_->startedFor << printer;
        if (record_->refuse)
            return nullptr;
        auto manager = std::make_shared<TVKNimboSetupManager>(printer, nullptr, nullptr, QStringList{},
                                                              TVKWebSetupEnvironment{});
        record_->made << manager;
        return manager;
    }
    void shutDownSetupForManager(const std::shared_ptr<TVKNimboSetupManager> &manager) override {
        record_->shutDown << manager;
    }
    void shutDownAllWithCompletion(std::function<void()> completion) override {
        if (completion)
            completion();
    }

private:
    std::shared_ptr<CacheRecord> record_;
};

} // namespace pravon::test
