// The libusb backend when the USB library the loader finds lacks functions (an incomplete
// libusb-1.0.so.0 first in LD_LIBRARY_PATH, see IncompleteLibusbLibrary.cpp): every watch, of the
// same backend or of another, fails with GeneralError and no monitor, reports no device, and logs
// the loader's error naming the library; the backends then end harmlessly.
#include "platform/foundation/Log.h"
#include "platform/usb/LibusbBackend.h"
#include "platform/usb/LibusbLibrary.h"
#include "tests/support/StandInLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace pravon::test {

namespace {

// Installed as the program's logger for its lifetime; counts the error lines naming a fragment.
class RecordingLogger : public ILogger {
public:
    RecordingLogger() = default;
    void logWithLevel(unsigned level, const QString &message) override {
        std::lock_guard lock(mutex_);
        if (level <= unsigned(LogLevel::Error))
            errors_ << message;
    }
    qsizetype errorsNaming(const char *fragment) const {
        std::lock_guard lock(mutex_);
        return errors_.filter(QLatin1String(fragment)).size();
    }

private:
    mutable std::mutex mutex_;
    QStringList errors_;
};

class ScopedRecordingLogger {
public:
    ScopedRecordingLogger() { Log::install(logger_); }
    ~ScopedRecordingLogger() { Log::uninstall(); }
    ScopedRecordingLogger(const ScopedRecordingLogger &) = delete;
    ScopedRecordingLogger &operator=(const ScopedRecordingLogger &) = delete;
    const RecordingLogger *operator->() const { return logger_.get(); }

private:
    std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
};

struct WatchCase {
    const char *what;
    std::function<std::shared_ptr<LibusbBackend>()> backend;
};

} // namespace

TEST(LibusbLibraryMissing, EveryWatchFailsWithGeneralErrorAndTheBackendsEndHarmlessly) {
    ASSERT_TRUE(loaderFindsTheStandIn(LibusbLibrary::kSoname))
        << "LD_LIBRARY_PATH: " << qgetenv("LD_LIBRARY_PATH").constData();
    const ScopedRecordingLogger log;
    std::shared_ptr<LibusbBackend> first = LibusbBackend::make();
    const WatchCase cases[] = {
        {"first watch", [&] { return first; }},
        {"second watch of the same backend", [&] { return first; }},
        {"watch of another backend", [] { return LibusbBackend::make(); }},
    };
    for (const WatchCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<LibusbBackend> backend = c.backend();
        const qsizetype loggedBefore = log->errorsNaming(LibusbLibrary::kSoname);
        UsbStatus status = UsbStatus::Success;
        int reported = 0;
        const std::unique_ptr<IUsbMonitor> monitor = backend->monitor(
            0, [&reported](const IUsbDeviceRef &) { ++reported; }, [&reported](std::uint32_t) { ++reported; },
            &status);
        EXPECT_FALSE(monitor);
        EXPECT_STREQ(usbStatusName(status), usbStatusName(UsbStatus::GeneralError));
        EXPECT_EQ(reported, 0);
        EXPECT_EQ(log->errorsNaming(LibusbLibrary::kSoname), loggedBefore + 1);
    }
    // The last backend that watched ends here, with nothing the library made.
    first.reset();
}

} // namespace pravon::test
