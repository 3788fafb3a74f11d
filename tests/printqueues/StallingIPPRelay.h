// A loopback relay in front of a print server that leaves one IPP operation unanswered: it passes
// every connection's bytes both ways, except a request of the stalled operation, which it reads
// but neither forwards nor answers, so that its client waits as on a server that stopped
// answering that one request (the connection stays open). The operation is read from the first
// bytes of the IPP body that follows a request's HTTP header ("POST ..."), chunked or not. Counts
// the requests it stalled and those it passed.
//
// Header-only. Threads: runs on threads of its own (one that accepts, one per connection), so the
// test's thread is free to run its own loop; configure and read it from any thread. Owns its
// sockets and threads; the destructor closes every connection and joins the threads.
#pragma once

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pravon::test {

class StallingIPPRelay {
public:
    // `upstreamPort` on loopback; `stalledOperation`: the IPP operation id left unanswered (0: none).
    StallingIPPRelay(int upstreamPort, int stalledOperation)
        : upstreamPort_(upstreamPort), stalledOperation_(stalledOperation) {}
    ~StallingIPPRelay() {
        stopping_ = true;
        if (listener_ >= 0)
            ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable())
            acceptor_.join();
        std::vector<std::thread> pumps;
        {
            std::lock_guard lock(mutex_);
            pumps.swap(pumps_);
        }
        for (std::thread &pump : pumps)
            pump.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    StallingIPPRelay(const StallingIPPRelay &) = delete;
    StallingIPPRelay &operator=(const StallingIPPRelay &) = delete;

    bool start() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0)
            return false;
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept(); });
        return true;
    }
    // "127.0.0.1:<port>"
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    void setStalledOperation(int operation) { stalledOperation_ = operation; }
    int stalled() const { return stalled_; }
    int passed() const { return passed_; }

private:
    void accept() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::lock_guard lock(mutex_);
            pumps_.emplace_back([this, client] { pump(client); });
        }
    }

    static bool writeAll(int fd, const char *data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    // The operation of the request whose start `pending` holds; -1 while more bytes are needed.
    static int operationOf(const QByteArray &pending) {
        const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return -1;
        QByteArray body = pending.mid(headerEnd + 4);
        if (pending.left(headerEnd).toLower().contains("transfer-encoding: chunked")) {
            const qsizetype sizeEnd = body.indexOf("\r\n");
            if (sizeEnd < 0)
                return -1;
            body = body.mid(sizeEnd + 2);
        }
        if (body.size() < 4)
            return -1;
        return (quint8(body[2]) << 8) | quint8(body[3]);
    }

    void pump(int client) {
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(upstreamPort_));
        if (upstream < 0 ||
            ::connect(upstream, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            if (upstream >= 0)
                ::close(upstream);
            return;
        }
        QByteArray pending; // the start of a request whose operation is not known yet
        bool deciding = false;
        bool swallowing = false;
        char buffer[65536];
        while (!stopping_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0)
                continue;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                const QByteArray chunk(buffer, n);
                if (chunk.startsWith("POST ")) {
                    pending = chunk;
                    deciding = true;
                    swallowing = false;
                } else if (deciding) {
                    pending += chunk;
                } else if (!swallowing && !writeAll(upstream, chunk.constData(), size_t(chunk.size()))) {
                    break;
                }
                if (deciding) {
                    const int operation = operationOf(pending);
                    if (operation >= 0) {
                        deciding = false;
                        if (operation == stalledOperation_) {
                            swallowing = true;
                            ++stalled_;
                        } else {
                            ++passed_;
                            if (!writeAll(upstream, pending.constData(), size_t(pending.size())))
                                break;
                        }
                        pending.clear();
                    }
                }
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                if (!writeAll(client, buffer, size_t(n)))
                    break;
            }
        }
        ::close(upstream);
        ::close(client);
    }

    int upstreamPort_;
    std::atomic<int> stalledOperation_;
    std::atomic<int> stalled_{0};
    std::atomic<int> passed_{0};
    std::atomic<bool> stopping_{false};
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> pumps_;
};

} // namespace pravon::test
