/*
 * Connects a simulated USB device to a TCP port on the local host, with one connection for each
 * interface number. Bytes the host writes to an interface go out on its socket, and a reader
 * thread queues what comes back as the device's input. The mutex guards the map and the counter,
 * while joining a reader happens outside it.
 */
#include "platform/usb/LoopbackUsbFunction.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pravon {

LoopbackUsbFunction::LoopbackUsbFunction(std::uint16_t port) : port_(port) {}

LoopbackUsbFunction::~LoopbackUsbFunction() {
    std::map<std::uint8_t, std::shared_ptr<Connection>> connections;
    {
        // The map is emptied under the lock but closed without it, as closing may wait for a
        // reader.
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto &[number, connection] : connections)
        close(*connection);
}

// Counts the connections made so far; releasing one does not lower it.
int LoopbackUsbFunction::connectionCount() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

// True when a connection is already listed or a new one was made. The lock is held throughout, so
// two calls for one interface cannot both connect. The device must be owned by a shared_ptr, or
// shared_from_this() throws.
bool LoopbackUsbFunction::open(SimulatedUsbDevice &device, std::uint8_t interfaceNumber) {
    std::lock_guard lock(mutex_);
    if (connections_.count(interfaceNumber))
        return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    auto connection = std::make_shared<Connection>();
    connection->socket = fd;
    // The reader holds the device weakly: an unplugged and released device is not kept alive.
    std::weak_ptr<SimulatedUsbDevice> weak = device.shared_from_this();
    connection->reader = std::thread([fd, weak, interfaceNumber] {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the peer has closed or close() has shut the socket down; both end the
            // thread.
            if (got <= 0)
                return;
            if (auto live = weak.lock())
                live->queueInput(interfaceNumber, QByteArrayView(buffer, got));
            else
                return;
        }
    });
    connections_[interfaceNumber] = std::move(connection);
    ++opened_;
    return true;
}

// The shutdown wakes a reader blocked in recv(), so the join can finish. The descriptor is closed
// only after that, since its number could otherwise be reused while the reader still reads from
// it.
void LoopbackUsbFunction::close(Connection &connection) {
    if (connection.socket >= 0)
        ::shutdown(connection.socket, SHUT_RDWR);
    // The reader itself may end the device, and with it this function (its last holder gone).
    if (connection.reader.joinable()) {
        if (connection.reader.get_id() == std::this_thread::get_id())
            connection.reader.detach();
        else
            connection.reader.join();
    }
    if (connection.socket >= 0)
        ::close(connection.socket);
    connection.socket = -1;
}

// A failure is ignored here, because received() tries to connect again.
void LoopbackUsbFunction::claimed(SimulatedUsbDevice &device, std::uint8_t interfaceNumber) {
    open(device, interfaceNumber);
}

void LoopbackUsbFunction::received(SimulatedUsbDevice &device, std::uint8_t interfaceNumber,
                                   QByteArrayView bytes) {
    // Bytes the port does not take are lost, as on a device that does not answer: the host's
    // read runs into its time-out.
    if (!open(device, interfaceNumber))
        return;
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        const auto it = connections_.find(interfaceNumber);
        if (it == connections_.end())
            return;
        fd = it->second->socket;
    }
    // A send may take only part of the bytes: if 600 of 1000 go out, the next round starts at 600
    // with 400 left.
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process.
        const ssize_t n = ::send(fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

void LoopbackUsbFunction::released(SimulatedUsbDevice &, std::uint8_t interfaceNumber) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        const auto it = connections_.find(interfaceNumber);
        if (it == connections_.end())
            return;
        // Taken out of the map first, so that a later open() makes a new connection.
        connection = std::move(it->second);
        connections_.erase(it);
    }
    close(*connection);
}

} // namespace pravon
