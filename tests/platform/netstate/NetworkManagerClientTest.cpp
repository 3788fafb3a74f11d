// Clients of NetworkManager are made on the main thread (at start, the network settings tracker's
// source and the link state backend; the network location backend, with its polkit authority,
// when the Wi-Fi configuration screen opens): making one must not connect to the system bus,
// which may be slow to answer or not answer at all.
#include "platform/netlocation/INetworkLocationBackend.h"
#include "platform/netstate/INetworkServiceSource.h"
#include "platform/netstate/INetworkStateBackend.h"
#include "platform/wifi/NetworkManagerClient.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace pravon;

namespace {

// A system bus that takes connections and never answers: a connection to it waits for the bus's
// answer for good (the bus library's registration has no time limit). Named as the system bus
// for this process.
class MuteSystemBus {
public:
    MuteSystemBus() {
        if (!dir_.isValid())
            return;
        const QByteArray path = QFile::encodeName(dir_.filePath(QStringLiteral("bus")));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
            return;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path);
        listening_ = true;
    }
    ~MuteSystemBus() { close(); }
    MuteSystemBus(const MuteSystemBus &) = delete;
    MuteSystemBus &operator=(const MuteSystemBus &) = delete;
    bool listening() const { return listening_; }
    // Whether a client's connection waits to be taken, within `ms`.
    bool connectionWaits(int ms) const {
        pollfd waiting{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&waiting, 1, ms) == 1 && (waiting.revents & POLLIN);
    }
    // The bus goes: the connections it holds unanswered end, and so does a client's wait on one.
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        listening_ = false;
    }

private:
    QTemporaryDir dir_;
    int fd_ = -1;
    bool listening_ = false;
};

// Runs `step`; a step that waits for the mute bus would wait for good, so a watchdog ends the
// test program with a failure after 10 s instead.
void withinTenSeconds(const char *what, const std::function<void()> &step) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            std::fprintf(stderr, "%s waited for the system bus\n", what);
            std::_Exit(1);
        }
    });
    step();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
}

} // namespace

TEST(NetworkManagerClient, MakingOneDoesNotWaitForTheSystemBus) {
    const MuteSystemBus bus;
    ASSERT_TRUE(bus.listening());
    std::shared_ptr<INetworkServiceSource> services;
    std::shared_ptr<INetworkStateBackend> links;
    std::shared_ptr<INetworkLocationBackend> locations;
    withinTenSeconds("making a client", [&] {
        const NetworkManagerClient client(1000);
        services = INetworkServiceSource::makeDefault();
        links = INetworkStateBackend::makeDefault();
        locations = INetworkLocationBackend::makeDefault();
    });
    EXPECT_TRUE(services && links && locations);
}

// The user cancels a location switch (or quits) on the main thread: cancelling the authorization
// never waits for the bus, neither before any check nor while a check is still connecting it.
// The bus then goes, and the check that was connecting ends (a thread left waiting in the bus
// library would hold the program's exit).
TEST(NetworkManagerClient, CancellingAnAuthorizationDoesNotWaitForTheSystemBus) {
    MuteSystemBus bus;
    ASSERT_TRUE(bus.listening());
    const std::shared_ptr<INetworkLocationBackend> locations = INetworkLocationBackend::makeDefault();
    withinTenSeconds("a cancel before any check",
                     [&] { locations->cancelAuthorization(QStringLiteral("first")); });
    std::atomic<bool> checking = false;
    std::thread check([locations, &checking] {
        checking = true;
        locations->authorize(QStringLiteral("second"));
    });
    while (!checking)
        std::this_thread::yield();
    EXPECT_TRUE(bus.connectionWaits(30000)) << "the check did not connect to the bus";
    withinTenSeconds("a cancel while a check connects",
                     [&] { locations->cancelAuthorization(QStringLiteral("second")); });
    bus.close();
    withinTenSeconds("the check, once the bus had gone,", [&] { check.join(); });
}
