// The closer of scanner sessions over scripted scanners that take their time to close or open:
// a helper of the same scanner opens only 2 seconds after the earlier session's close was
// confirmed; a session closed while it is still opening is closed once it opens; a scanner
// removed while its close is pending frees its waiters 2 seconds later as well.
#include "base/core/TVKPlatformProfile.h"
#include "discovery/scanning/TVKScanHelper.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "tests/support/RunLoopWait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pravon::test {

namespace {

// A gate the driver's worker stops at until the test opens it (open again when the test ends,
// so that a failed case leaves no worker waiting).
struct Gate {
    struct State {
        std::atomic<bool> reached{false};
        std::atomic<bool> open{false};
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    ~Gate() { state->open = true; }
    bool reached() const { return state->reached; }
    void open() { state->open = true; }
    std::function<void()> function() {
        return [state = state] {
            state->reached = true;
            while (!state->open)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    }
};

struct OpenCounter : TVKScanHelperDelegate {
    int opened = 0;
    QElapsedTimer openedAt;
    void scanHelperDidOpen(TVKScanHelper &) override {
        ++opened;
        openedAt.start();
    }
};

struct Waiter : TVKScanSessionCloserDelegate {
    int told = 0;
    void scanSessionCloserDidCloseSessionForDevice(TVKScanSessionCloser &, const std::shared_ptr<ScannerSessionDevice> &) override {
        ++told;
    }
};

ScannerDevice scannerNamed(const QString &name) {
    ScannerDevice device;
    device.entry.name = name;
    return device;
}

constexpr auto kGrace = std::chrono::milliseconds(TVKScanSessionCloser::kGraceMilliseconds);

} // namespace

TEST(ScanSessionCloser, ASecondHelperOpensTwoSecondsAfterTheCloseWasConfirmed) {
    const QString name = QStringLiteral("sim:closer-grace");
    Gate closing;
    SimulatedScannerSessionDriver::Script slowClose;
    slowClose.closeGate = closing.function();
    auto firstDriver = SimulatedScannerSessionDriver::make(slowClose);
    auto secondDriver = SimulatedScannerSessionDriver::make();
    OpenCounter first, second;

    auto firstHelper = TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(scannerNamed(name), firstDriver));
    firstHelper->setDelegate(&first);
    firstHelper->open();
    ASSERT_TRUE(spinUntil([&] { return first.opened == 1; }));
    firstHelper->close();
    EXPECT_TRUE(TVKScanHelper::sessionCloser().isSessionOpenedForDevice(firstHelper->scanner()));

    auto secondHelper = TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(scannerNamed(name), secondDriver));
    secondHelper->setDelegate(&second);
    secondHelper->open();
    // The first session is closing: the second waits and asks the scanner nothing.
    ASSERT_TRUE(pollUntil([&] { return closing.reached(); }));
    EXPECT_EQ(secondDriver->openCount(), 0);
    EXPECT_FALSE(secondHelper->isOperationInProgress());

    QElapsedTimer sinceClose;
    sinceClose.start();
    closing.open();
    ASSERT_TRUE(spinUntil([&] { return second.opened == 1; }));
    EXPECT_GE(sinceClose.elapsed(), kGrace.count());
    EXPECT_EQ(firstDriver->closeCount(), 1);
    EXPECT_EQ(secondDriver->openCount(), 1);
    EXPECT_FALSE(TVKScanHelper::sessionCloser().isSessionOpenedForDevice(firstHelper->scanner()));
    // The closer no longer holds the device or its waiters.
    EXPECT_EQ(TVKScanHelper::sessionCloser().pendingDevices().count(name), 0u);
    EXPECT_EQ(TVKScanHelper::sessionCloser().waitDelegates().count(name), 0u);
}

TEST(ScanSessionCloser, ASessionClosedWhileOpeningIsClosedOnceItOpens) {
    const QString name = QStringLiteral("sim:closer-opening");
    Gate opening;
    SimulatedScannerSessionDriver::Script slowOpen;
    slowOpen.openGate = opening.function();
    auto driver = SimulatedScannerSessionDriver::make(slowOpen);
    OpenCounter delegate;
    auto helper = TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(scannerNamed(name), driver));
    helper->setDelegate(&delegate);
    helper->open();
    ASSERT_TRUE(pollUntil([&] { return opening.reached(); }));
    EXPECT_TRUE(helper->isOperationInProgress());
    helper->close();
    const std::shared_ptr<ScannerSessionDevice> device = helper->scanner();
    helper.reset();

    Waiter waiter;
    TVKScanHelper::sessionCloser().waitForCloseDevice(device, &waiter);
    EXPECT_EQ(waiter.told, 0);
    opening.open();
    ASSERT_TRUE(spinUntil([&] { return waiter.told == 1; }));
    EXPECT_EQ(driver->openCount(), 1);
    EXPECT_EQ(driver->closeCount(), 1);
    EXPECT_FALSE(device->hasOpenSession());
    EXPECT_EQ(delegate.opened, 0); // the released helper heard nothing
}

TEST(ScanSessionCloser, AScannerRemovedWhileClosingFreesItsWaitersAfterTheGrace) {
    const QString name = QStringLiteral("sim:closer-removed");
    Gate closing;
    SimulatedScannerSessionDriver::Script slowClose;
    slowClose.closeGate = closing.function();
    auto driver = SimulatedScannerSessionDriver::make(slowClose);
    OpenCounter delegate;
    auto helper = TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(scannerNamed(name), driver));
    helper->setDelegate(&delegate);
    helper->open();
    ASSERT_TRUE(spinUntil([&] { return delegate.opened == 1; }));
    const std::shared_ptr<ScannerSessionDevice> device = helper->scanner();
    helper->close();
    Waiter first, second;
    TVKScanHelper::sessionCloser().waitForCloseDevice(device, &first);
    TVKScanHelper::sessionCloser().waitForCloseDevice(device, &second);
    TVKScanHelper::sessionCloser().waitForCloseDevice(device, &second); // once only
    ASSERT_TRUE(pollUntil([&] { return closing.reached(); }));

    QElapsedTimer sinceRemoval;
    sinceRemoval.start();
    device->noteRemoved();
    ASSERT_TRUE(spinUntil([&] { return first.told == 1 && second.told == 1; }));
    EXPECT_GE(sinceRemoval.elapsed(), kGrace.count());
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(second.told, 1);
    closing.open();
    EXPECT_FALSE(TVKScanHelper::sessionCloser().isSessionOpenedForDevice(device));
}

TEST(ScanSessionCloser, WaitingForAScannerWithoutAPendingCloseAnswersAtOnce) {
    auto device = ScannerSessionDevice::make(scannerNamed(QStringLiteral("sim:closer-idle")),
                                             SimulatedScannerSessionDriver::make());
    Waiter waiter;
    TVKScanHelper::sessionCloser().waitForCloseDevice(device, &waiter);
    EXPECT_EQ(waiter.told, 1);
    // So does a scanner without identity.
    auto nameless = ScannerSessionDevice::make(scannerNamed(QString()), SimulatedScannerSessionDriver::make());
    TVKScanHelper::sessionCloser().waitForCloseDevice(nameless, &waiter);
    EXPECT_EQ(waiter.told, 2);
}

} // namespace pravon::test
