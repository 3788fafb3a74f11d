// A simulated USB function that carries one interface's bulk pipes to a TCP port on loopback:
// each claim of the interface opens a connection of its own to 127.0.0.1:<port>, what the host
// writes goes to it, what comes back is queued for the host's reads, and the release closes it.
// A device whose Vesk exchanges (one HTTP exchange per claim) are answered by a simulated device
// serving HTTP on a loopback port. It connects to the loopback address only.
//
// Threads: claimed/received/released on the host's thread; a reader thread per connection
// queues what arrives, and is ended and joined by the release (or the destructor). Owns its
// connections.
#pragma once

#include "platform/usb/SimulatedUsbDevice.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace pravon {

class LoopbackUsbFunction : public ISimulatedUsbFunction {
public:
    explicit LoopbackUsbFunction(std::uint16_t port);
    ~LoopbackUsbFunction() override;
    LoopbackUsbFunction(const LoopbackUsbFunction &) = delete;
    LoopbackUsbFunction &operator=(const LoopbackUsbFunction &) = delete;

    std::uint16_t port() const { return port_; }
    // Connections opened so far (one per claim, or per write without a claim).
    int connectionCount() const;

    void claimed(SimulatedUsbDevice &device, std::uint8_t interfaceNumber) override;
    void received(SimulatedUsbDevice &device, std::uint8_t interfaceNumber, QByteArrayView bytes) override;
    void released(SimulatedUsbDevice &device, std::uint8_t interfaceNumber) override;

private:
    struct Connection {
        int socket = -1;
        std::thread reader;
    };
    // Opens the interface's connection when it has none; false when the port does not answer.
    bool open(SimulatedUsbDevice &device, std::uint8_t interfaceNumber);
    static void close(Connection &connection);

    const std::uint16_t port_;
    mutable std::mutex mutex_;
    std::map<std::uint8_t, std::shared_ptr<Connection>> connections_;
    int opened_ = 0;
};

} // namespace pravon
