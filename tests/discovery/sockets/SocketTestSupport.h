// Helpers of the socket tests: waiting on the run loop (RunLoopWait.h), and a scripted UDP
// responder on a thread of its own that records what it receives and answers by script.
#pragma once

#include "tests/support/RunLoopWait.h"

#include <QByteArray>
#include <QList>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pravon::test {

// Receives datagrams on 0.0.0.0:<ephemeral port>; for the n-th one (counting from 1) sends back
// every datagram the script returns, to the sender.
class ScriptedUDPResponder {
public:
    using Script = std::function<QList<QByteArray>(int n, const QByteArray &request)>;

    explicit ScriptedUDPResponder(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedUDPResponder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    quint16 port() const { return port_; }
    int received() const { return received_; }
    QList<QByteArray> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void run() {
        char buffer[2048];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
            if (n < 0)
                continue;
            const QByteArray request(buffer, n);
            {
                std::lock_guard lock(mutex_);
                requests_.append(request);
            }
            const int count = ++received_;
            for (const QByteArray &reply : script_(count, request))
                ::sendto(fd_, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&from),
                         length);
        }
    }

    Script script_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> received_{0};
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    std::thread thread_;
};

} // namespace pravon::test
