// Loads the queue names of the local print server once, and reports them (never a null list)
// with the error of a failed load to its completion block. The factory picks the loader for the
// running system: the library's destination list where the system wants it, else a
// CUPS-Get-Printers request.
//
// Threads: scheduled, cancelled and answered on one thread (the run loop of the thread that
// scheduled the load). Owns its completion block.
#pragma once

#include "platform/foundation/Error.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TVKDeviceQueuesLoader : public std::enable_shared_from_this<TVKDeviceQueuesLoader> {
public:
    using Completion = std::function<void(const QStringList &names, const std::optional<Error> &error)>;

    static std::shared_ptr<TVKDeviceQueuesLoader> loaderWithCompletionBlock(Completion completion);

    explicit TVKDeviceQueuesLoader(Completion completion) : completionBlock_(std::move(completion)) {}
    virtual ~TVKDeviceQueuesLoader() = default;
    TVKDeviceQueuesLoader(const TVKDeviceQueuesLoader &) = delete;
    TVKDeviceQueuesLoader &operator=(const TVKDeviceQueuesLoader &) = delete;

    const Completion &completionBlock() const { return completionBlock_; }
    virtual void scheduleQueuesLoading() = 0;
    // A result that comes after this is dropped.
    virtual void cancelQueuesLoading() = 0;
    void reportLoadedQueues(const QStringList &names, const std::optional<Error> &error);

private:
    Completion completionBlock_;
};

} // namespace pravon
