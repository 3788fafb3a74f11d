// The setup session: each value announces a change once, with the new value, and a write of the
// value it already holds announces nothing.
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "screens/session/TVKSetupSession.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/TVKPlugInLoader.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace pravon;

// Puts the values of the setup session through one shared sequence: read the start value, set
// twice, reset twice, and count the signals. Each table row supplies the functions and the signal
// for one value, so a new value is covered by adding a row. Every row gets its own session, which
// keeps start values and counts independent. The second test covers a link between two values,
// where writing the selected device also changes the queue made.
TEST(SetupSession, EachValueAnnouncesItsChangesOnce) {
    const auto device = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{QStringLiteral("10.0.0.7")});
    const auto other = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{QStringLiteral("10.0.0.8")});
    // The managers are only compared by pointer here, so they are built with null collaborators
    // and no setup is run.
    const auto manager = std::make_shared<TVKNimboSetupManager>(device, nullptr, nullptr, QStringList{},
                                                                TVKWebSetupEnvironment{});
    const auto otherManager = std::make_shared<TVKNimboSetupManager>(other, nullptr, nullptr, QStringList{},
                                                                     TVKWebSetupEnvironment{});
    const TVKSetupQueue queue{QStringLiteral("ipp://10.0.0.7/ipp/print"), QStringLiteral("QZ_Office")};
    // Shares the device URI and differs only in the name, so the session must treat queues with
    // different names as different; otherwise the reset would go unannounced.
    const TVKSetupQueue renamed{queue.deviceURI, QStringLiteral("QZ_Office_2")};
    const struct {
        const char *name;
        std::function<bool(const TVKSetupSession &)> read;   // true when the value is the "set" one
        std::function<void(TVKSetupSession &)> set;
        // For the device, the manager and the queue this writes another value instead of clearing,
        // so read turns false while the session still holds something.
        std::function<void(TVKSetupSession &)> reset;
        bool setAtStart;
        // The string form of the signal lets signals with different parameters share one column.
        // The compiler does not check the spelling; a wrong one leaves the spy at zero and fails
        // the count.
        const char *signal;
    } cases[] = {
        {"agreements", [](const TVKSetupSession &s) { return s.isLicenseAccepted(); },
         [](TVKSetupSession &s) { s.setLicenseAccepted(true); }, [](TVKSetupSession &s) { s.setLicenseAccepted(false); },
         false, SIGNAL(licenseAcceptedChanged(bool))},
        {"application-data consent", [](const TVKSetupSession &s) { return s.isAppUsageTrackingEnabled(); },
         [](TVKSetupSession &s) { s.setAppUsageTrackingEnabled(true); },
         [](TVKSetupSession &s) { s.setAppUsageTrackingEnabled(false); }, true,
         SIGNAL(appUsageTrackingEnabledChanged(bool))},
        {"device-data consent", [](const TVKSetupSession &s) { return s.isDeviceUsageTrackingEnabled(); },
         [](TVKSetupSession &s) { s.setDeviceUsageTrackingEnabled(true); },
         [](TVKSetupSession &s) { s.setDeviceUsageTrackingEnabled(false); }, true,
         SIGNAL(deviceUsageTrackingEnabledChanged(bool))},
        {"selected device", [&](const TVKSetupSession &s) { return s.selectedDevice() == device; },
         [&](TVKSetupSession &s) { s.setSelectedDevice(device); }, [&](TVKSetupSession &s) { s.setSelectedDevice(other); },
         false, SIGNAL(selectedDeviceChanged())},
        {"setup's manager", [&](const TVKSetupSession &s) { return s.setupManager() == manager; },
         [&](TVKSetupSession &s) { s.setSetupManager(manager); },
         [&](TVKSetupSession &s) { s.setSetupManager(otherManager); }, false, SIGNAL(setupManagerChanged())},
        {"queue made", [&](const TVKSetupSession &s) { return s.madeQueue() == queue; },
         [&](TVKSetupSession &s) { s.setMadeQueue(queue); }, [&](TVKSetupSession &s) { s.setMadeQueue(renamed); },
         false, SIGNAL(madeQueueChanged())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVKSetupSession session;
        QSignalSpy spy(&session, c.signal);
        EXPECT_EQ(c.read(session), c.setAtStart);
        c.set(session);
        c.set(session); // unchanged: no signal
        EXPECT_TRUE(c.read(session));
        c.reset(session);
        EXPECT_FALSE(c.read(session));
        c.reset(session);
        // A value that starts unset announces the first set and the first reset, giving 2. The two
        // consents start as true, so both sets are silent and only the first reset counts, giving
        // 1.
        EXPECT_EQ(spy.count(), c.setAtStart ? 1 : 2);
    }
}

// The queue made belongs to the device it was made for: choosing another device clears it (once),
// choosing the same one again keeps it.
TEST(SetupSession, AnotherDeviceClearsTheQueueMade) {
    const auto device = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{QStringLiteral("10.0.0.7")});
    const auto other = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{QStringLiteral("10.0.0.8")});
    TVKSetupSession session;
    session.setSelectedDevice(device);
    // Stored after the device is selected, since choosing a different device afterwards would
    // clear it.
    session.setMadeQueue(TVKSetupQueue{QStringLiteral("ipp://10.0.0.7/ipp/print"), QStringLiteral("QZ_Office")});
    // Created after the queue is stored, so that announcement is not counted and the single signal
    // expected below is the clearing.
    QSignalSpy spy(&session, &TVKSetupSession::madeQueueChanged);
    session.setSelectedDevice(device);
    EXPECT_TRUE(session.madeQueue().has_value());
    session.setSelectedDevice(other);
    EXPECT_FALSE(session.madeQueue().has_value());
    EXPECT_EQ(spy.count(), 1);
}
