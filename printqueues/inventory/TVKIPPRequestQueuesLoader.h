// The queue loader over the program's IPP library: one CUPS-Get-Printers request for
// "printer-name" to the local print server, answered on the run loop of the sending thread. A
// server without queues ("not found") gives an empty list and no error.
//
// Threads: scheduled, cancelled and answered on one thread. Owns the request in flight.
#pragma once

#include "printqueues/inventory/TVKDeviceQueuesLoader.h"

namespace pravon {

class IPPRequest;

class TVKIPPRequestQueuesLoader : public TVKDeviceQueuesLoader {
public:
    explicit TVKIPPRequestQueuesLoader(Completion completion) : TVKDeviceQueuesLoader(std::move(completion)) {}
    ~TVKIPPRequestQueuesLoader() override;

    const std::shared_ptr<IPPRequest> &fetchQueuesRequest() const { return fetchQueuesRequest_; }
    void scheduleQueuesLoading() override;
    void cancelQueuesLoading() override;

private:
    std::shared_ptr<IPPRequest> fetchQueuesRequest_;
};

} // namespace pravon
