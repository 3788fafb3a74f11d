// How the analytics client and the usage tracker address a tracker: one analytics property with
// its own layered configuration and pipeline. Threads: the main thread. Owns nothing.
#pragma once

#include <memory>

namespace pravon {

class TLKActivity;
class TLKClient;
class TLKConfig;
class TLKPipeline;

class ITLKTracker {
public:
    virtual ~ITLKTracker() = default;

    virtual void close() = 0;
    // Queues a time-stamped copy of the hit.
    virtual void sendActivity(const std::shared_ptr<TLKActivity> &activity) = 0;
    virtual void removePendingActivities() = 0;
    virtual void resetSessionImmediately(bool startNew) = 0;
    virtual std::shared_ptr<TLKClient> client() const = 0;
    virtual std::shared_ptr<TLKConfig> config() = 0;
    virtual void setConfig(const std::shared_ptr<TLKConfig> &config) = 0;
    virtual bool hasPendingActivities() const = 0;
    // Lets the pipeline run.
    virtual void dispatch() = 0;

    // Set by the client when it takes the tracker in, cleared when it lets it go.
    virtual void setClient(const std::shared_ptr<TLKClient> &client) = 0;
    // The pipeline the tracker holds, never made here (the client's dispatch-timer check).
    virtual std::shared_ptr<TLKPipeline> keptPipeline() const = 0;
    // At quit, on the main thread: returns once every hit queued so far is in the store (the main
    // run loop need not run again).
    virtual void waitForStoreWrites() {}
};

} // namespace pravon
