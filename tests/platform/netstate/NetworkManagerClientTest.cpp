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
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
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
    ~MuteSystemBus() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MuteSystemBus(const MuteSystemBus &) = delete;
    MuteSystemBus &operator=(const MuteSystemBus &) = delete;
    bool listening() const { return listening_; }

private:
    QTemporaryDir dir_;
    int fd_ = -1;
    bool listening_ = false;
};

} // namespace

TEST(NetworkManagerClient, MakingOneDoesNotWaitForTheSystemBus) {
    const MuteSystemBus bus;
    ASSERT_TRUE(bus.listening());
    // A client that connected when made would wait for the mute bus for good: the watchdog ends
    // the test program with a failure instead.
    std::mutex mutex;
    std::condition_variable changed;
    bool made = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return made; })) {
            std::fprintf(stderr, "making a client waited for the system bus\n");
            std::_Exit(1);
        }
    });
    const NetworkManagerClient client(1000);
    const std::shared_ptr<INetworkServiceSource> services = INetworkServiceSource::makeDefault();
    const std::shared_ptr<INetworkStateBackend> links = INetworkStateBackend::makeDefault();
    const std::shared_ptr<INetworkLocationBackend> locations = INetworkLocationBackend::makeDefault();
    {
        const std::lock_guard lock(mutex);
        made = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_TRUE(services && links && locations);
}
