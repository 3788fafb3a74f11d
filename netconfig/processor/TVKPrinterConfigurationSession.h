// What the configuration step of the setup screens keeps of a device's configuration: the Vesk
// engine of the current device connection, so that the steps after it talk to the device over
// the same connection. A plain holder; main thread only; holds the engine strongly.
#pragma once

#include "netconfig/vesk/TVKVeskEngine.h"

#include <utility>

namespace pravon {

class TVKPrinterConfigurationSession {
public:
    const TVKVeskEngineRef &VeskEngine() const { return VeskEngine_; }
    void setVeskEngine(TVKVeskEngineRef engine) { VeskEngine_ = std::move(engine); }

private:
    TVKVeskEngineRef VeskEngine_;
};

} // namespace pravon
