// Services groups and the print-services browser, driven by scripted service events and a
// clock the test moves: when groups are reported, how withdrawals are debounced, and how a
// later group of the same device merges.
#include "discovery/bonjour/TVKBonjourService.h"
#include "discovery/bonjour/TVKIPPPrintService.h"
#include "discovery/bonjour/TVKRestoredNetServiceInfo.h"
#include "discovery/bonjour/TVKUScanNetworkService.h"
#include "discovery/network/TVKPrintServicesBrowser.h"
#include "platform/dispatch/RunLoop.h"
#include "tests/discovery/network/FakeService.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// Turns the browser's callbacks into text lines in a log that the test owns. In the scripted test
// the fake services write to the same log, so one list shows starts, cancels, reports and removals
// in the order they happened. Both pointers must be set before the recorder becomes the delegate,
// since the callbacks dereference them unchecked.
class Recorder : public TVKPrintServicesBrowserDelegate {
public:
    void printServicesBrowserDidFindServicesGroup(TVKPrintServicesBrowser &,
                                                  const std::shared_ptr<TVKPrintServicesGroup> &group) override {
        // Services are named in the group's own order, so the expected lines also fix that order.
        // A group whose list is empty gives "report []".
        QStringList names;
        for (const auto &s : group->servicesList())
            names.append(s->name() + " " + s->type());
        log->append(QStringLiteral("report [%1] at %2").arg(names.join(", ")).arg(*seconds));
        // Holding the group keeps it alive after the browser has handed it over, and lets a test
        // count the reports.
        groups.push_back(group);
    }
    void printServicesBrowserDidRemoveServiceWithID(TVKPrintServicesBrowser &, const QString &identifier) override {
        log->append(QStringLiteral("removed %1 at %2").arg(identifier).arg(*seconds));
    }
    // Borrowed from the test's locals, which must outlive the recorder's time as delegate. The
    // seconds are read at the moment of the callback, so a line carries the scripted time and not
    // real time.
    QStringList *log = nullptr;
    const int *seconds = nullptr;
    std::vector<std::shared_ptr<TVKPrintServicesGroup>> groups;
};

// One scripted event. The time is used by Find, Withdraw, Lose and TickAt; the resolve and Turn
// steps happen at whatever time the script has reached.
struct Step {
    enum Kind { Find, Withdraw, Lose, ResolveWithData, ResolveWithout, TickAt, Turn } kind;
    QString service; // a key of the scenario's services
    int seconds = 0;
};

// The expected list is the whole log of the run, so an extra line fails a scenario just as a
// missing one does.
struct Scenario {
    const char *name;
    std::vector<Step> steps;
    QStringList expected;
};

using S = Step;

// Services of the scenarios: name, type, device, kind, maker.
std::map<QString, std::shared_ptr<FakeService>> makeServices(QStringList *log) {
    // The map keeps the services alive for the run and lets a step refer to one by key. The log is
    // stored as a raw pointer and has to outlive them.
    std::map<QString, std::shared_ptr<FakeService>> services;
    auto add = [&](const QString &key, const QString &name, const QString &type, const QString &device,
                   quint64 kind = TVKService::Bonjour, bool maker = true) {
        auto s = std::make_shared<FakeService>(name, type, device, kind, maker);
        s->log = log;
        services[key] = s;
    };
    // The three services called A and the WS-Discovery one below share dev1, so they can fall into
    // one group although their names and types differ. B is on dev2 and must get a group of its
    // own.
    add("ipp", "A", "_ipp._tcp.", "dev1");
    add("ipps", "A", "_ipps._tcp.", "dev1");
    add("lpd", "A", "_printer._tcp.", "dev1");
    add("ipp2", "B", "_ipp._tcp.", "dev2");
    add("wsd", "QZ W", "_wsd.", "dev1", TVKService::WSDiscovery);
    add("foreign", "F", "_ipp._tcp.", "dev3", TVKService::Bonjour, false);
    return services;
}

TEST(PrintServicesBrowser, GroupsAreReportedAndWithdrawalsTakeEffectAsScripted) {
    // Two limits are probed from both sides. A service withdrawn at 2 is still there at the tick
    // at 7, exactly 5 seconds later, and goes at 8. One withdrawn at 1 and found again at 4
    // survives the tick at 7, though 6 seconds have passed, and the second find starts a second
    // resolve. Age alone does not report a group while a resolve is running: with IPP unresolved,
    // the tick at 10 does nothing and the one at 20 cancels and reports. WS-Discovery data does
    // not hasten a report either; that group waits for the tick at 10.
    const Scenario scenarios[] = {
        {"an IPP query with data reports the group on the next turn; the LPD service waits and is never resolved",
         {{S::Find, "ipp"}, {S::Find, "lpd"}, {S::ResolveWithData, "ipp"}, {S::TickAt, "", 1}, {S::Turn}},
         {"start A _ipp._tcp.", "report [A _ipp._tcp., A _printer._tcp.] at 1"}},
        {"a maker's service without data lets the next one resolve; the last one leaves nothing pending",
         {{S::Find, "ipp"}, {S::Find, "ipps"}, {S::ResolveWithout, "ipp"}, {S::TickAt, "", 2}, {S::ResolveWithout, "ipps"}},
         {"start A _ipp._tcp.", "start A _ipps._tcp.", "report [A _ipp._tcp., A _ipps._tcp.] at 2"}},
        {"a group with only an LPD service is reported at the first tick at which it is 10 seconds old",
         {{S::Find, "lpd"}, {S::ResolveWithout, "lpd"}, {S::TickAt, "", 9}, {S::TickAt, "", 10}},
         {"start A _printer._tcp.", "report [A _printer._tcp.] at 10"}},
        {"a resolve that never ends is cancelled at 20 seconds and the group reported",
         {{S::Find, "ipp"}, {S::Find, "lpd"}, {S::TickAt, "", 10}, {S::TickAt, "", 19}, {S::TickAt, "", 20}},
         {"start A _ipp._tcp.", "cancel A _ipp._tcp.", "report [A _ipp._tcp., A _printer._tcp.] at 20"}},
        {"two devices make two groups",
         {{S::Find, "ipp"}, {S::Find, "ipp2"}, {S::ResolveWithout, "ipp2"}, {S::TickAt, "", 3}},
         {"start A _ipp._tcp.", "start B _ipp._tcp.", "report [B _ipp._tcp.] at 0"}},
        {"another maker's service leaves its group, which is still reported, empty",
         {{S::Find, "foreign"}, {S::ResolveWithout, "foreign"}, {S::TickAt, "", 10}},
         {"start F _ipp._tcp.", "report [] at 10"}},
        {"a withdrawal that is undone within the delay never removes the service",
         {{S::Find, "ipp"}, {S::ResolveWithData, "ipp"}, {S::Turn}, {S::Withdraw, "ipp", 1}, {S::Find, "ipp", 4},
          {S::TickAt, "", 7}, {S::TickAt, "", 12}},
         {"start A _ipp._tcp.", "report [A _ipp._tcp.] at 0", "start A _ipp._tcp."}},
        {"a withdrawal for good takes effect at the first tick strictly more than 5 seconds later",
         {{S::Find, "ipp"}, {S::ResolveWithData, "ipp"}, {S::Turn}, {S::Withdraw, "ipp", 2}, {S::TickAt, "", 7},
          {S::TickAt, "", 8}},
         {"start A _ipp._tcp.", "report [A _ipp._tcp.] at 0", "removed A._ipp._tcp.local. at 8"}},
        {"a withdrawal from a pending group removes it there silently; the emptied group is gone",
         {{S::Find, "lpd"}, {S::Withdraw, "lpd", 0}, {S::TickAt, "", 6}, {S::TickAt, "", 30}},
         {"start A _printer._tcp.", "cancel A _printer._tcp."}},
        {"a WS-Discovery service that lost its connection is removed at once",
         {{S::Find, "wsd"}, {S::ResolveWithData, "wsd"}, {S::Turn}, {S::TickAt, "", 10}, {S::Lose, "wsd", 11}},
         {"start QZ W _wsd.", "report [QZ W _wsd.] at 10", "removed QZ W._wsd.local. at 11"}},
    };
    for (const Scenario &scenario : scenarios) {
        // The log, the time and the start are declared ahead of the services and the browser
        // because those keep pointers or references to them, and locals are destroyed in reverse
        // order.
        QStringList log;
        int seconds = 0;
        const auto start = TVKPrintServicesGroup::Clock::now();
        auto services = makeServices(&log);
        auto browser = TVKPrintServicesBrowser::make();
        // The real clock is read once per scenario; from then on time moves only when a step
        // changes the seconds, so the limits can be hit exactly without waiting.
        browser->setClock([&] { return start + std::chrono::seconds(seconds); });
        Recorder recorder;
        recorder.log = &log;
        recorder.seconds = &seconds;
        browser->setDelegate(&recorder);
        for (const Step &step : scenario.steps) {
            // Time never runs backwards: a Find with the default 0 after a tick at 10 still
            // happens at 10.
            if (step.kind != S::ResolveWithData && step.kind != S::ResolveWithout && step.kind != S::Turn)
                seconds = std::max(seconds, step.seconds);
            switch (step.kind) {
            case S::Find: browser->handleServiceFound(services.at(step.service)); break;
            case S::Withdraw: browser->handleServiceRemoved(services.at(step.service)); break;
            case S::Lose:
                // What a lost connection does, for a service that is not a WS-Discovery object.
                browser->removeServiceWithID(services.at(step.service)->identifier());
                break;
            case S::ResolveWithData: services.at(step.service)->finishResolving(true); break;
            case S::ResolveWithout: services.at(step.service)->finishResolving(false); break;
            // The timer's handler is called by hand, so the ticks come only where the script puts
            // them.
            case S::TickAt: browser->handleObserveTimerFire(); break;
            case S::Turn:
                // Runs what is already due until nothing more is handled, then gives work that
                // falls due a little later up to 20 ms of real time. The scripted seconds stand
                // still meanwhile.
                while (RunLoop::current()->runOnce(RunLoop::Clock::now()) == RunLoop::RunResult::Handled) {
                }
                RunLoop::current()->runOnce(RunLoop::Clock::now() + std::chrono::milliseconds(20));
                break;
            }
        }
        EXPECT_EQ(log, scenario.expected) << scenario.name;
        // The recorder was declared after the browser and is destroyed first, so the browser must
        // let go of it here.
        browser->setDelegate(nullptr);
    }
}

TEST(PrintServicesBrowser, IPPOverUSBAndPrinterScanServicesAreDroppedUnlessAdmitted) {
    // Builds a real service from stored values instead of a fake, because the filter looks at the
    // type, host and model. For "_ipp._tcp." the identifier becomes "Dev._ipp._tcp.local.".
    auto bonjour = [](const QString &type, const QString &host, const QString &model) {
        TVKRestoredNetServiceInfo::Values v;
        v.name = "Dev";
        v.type = type;
        v.identifier = "Dev." + type + "local.";
        v.hostName = host;
        v.bonjourDiscoveryInfo = {{"ty", model}};
        auto info = std::make_shared<TVKRestoredNetServiceInfo>(v);
        std::shared_ptr<TVKService> s;
        if (type == "_uscan._tcp.")
            s = std::make_shared<TVKUScanNetworkService>(info);
        else
            s = std::make_shared<TVKIPPPrintService>(info);
        return s;
    };
    struct Row {
        const char *name;
        std::shared_ptr<TVKService> service;
        bool reportIPPUSB;
        bool admitted;
    };
    // The upper-case host in the first row shows that the match ignores case. The two scan rows
    // differ in nothing but the "ty" text, so the model name alone decides between them.
    const Row rows[] = {
        {"IPP on localhost.", bonjour("_ipp._tcp.", "LOCALHOST.", "QZ Model 400"), false, false},
        {"IPP on localhost., IPP-over-USB reported", bonjour("_ipp._tcp.", "localhost.", "QZ Model 400"), true, true},
        {"scan service of a printer", bonjour("_uscan._tcp.", "dev.local.", "QZ Model 400"), false, false},
        {"scan service of a scanner", bonjour("_uscan._tcp.", "dev.local.", "QZ Skivorn 10"), false, true},
    };
    for (const Row &row : rows) {
        auto browser = TVKPrintServicesBrowser::make();
        QStringList log;
        int seconds = 0;
        Recorder recorder;
        recorder.log = &log;
        recorder.seconds = &seconds;
        browser->setDelegate(&recorder);
        browser->setReportIPPUSBServices(row.reportIPPUSB);
        browser->handleServiceFound(row.service);
        // Admitted services land in a group, which may already have been reported.
        EXPECT_EQ(browser->serviceGroupsArray().size() + recorder.groups.size(), row.admitted ? 1u : 0u) << row.name;
        browser->setDelegate(nullptr);
        // The services are real here, so resolves still pending are stopped before the next row.
        // The delegate is already cleared, so nothing this causes can reach the recorder.
        for (const auto &group : browser->serviceGroupsArray())
            group->cancelResolveServices();
    }
}

// Merging works in both directions for data but gathers the services in the group it is called on.
TEST(PrintServicesGroup, MergingSharesTheIPPDataAndKeepsEachServiceOnce) {
    QStringList log;
    auto services = makeServices(&log);
    auto earlier = TVKPrintServicesGroup::make();
    ASSERT_TRUE(earlier->appendService(services.at("ipp")));
    earlier->cancelResolveServices();
    auto data = std::make_shared<TVKIPPDeviceData>();
    earlier->updateAllWithIPPData(data);

    auto later = TVKPrintServicesGroup::make();
    ASSERT_TRUE(later->appendService(services.at("lpd")));
    // The IPP service is now in both groups, which makes it the duplicate the merge has to drop.
    ASSERT_TRUE(later->appendService(services.at("ipp")));
    EXPECT_FALSE(later->appendService(services.at("ipp2"))) << "another device's service";
    later->cancelResolveServices();
    ASSERT_TRUE(earlier->belongsToTheSameDeviceWithGroup(*later));

    earlier->mergeWithServicesGroup(later);
    EXPECT_EQ(services.at("lpd")->received, data);
    EXPECT_EQ(later->IPPData(), data);
    // One service plus two, less the shared one, makes 2.
    EXPECT_EQ(earlier->servicesList().size(), 2);

    // A group without data takes that of the group merged into it.
    auto bare = TVKPrintServicesGroup::make();
    bare->appendService(services.at("ipps"));
    bare->cancelResolveServices();
    bare->mergeWithServicesGroup(earlier);
    EXPECT_EQ(bare->IPPData(), data);
    EXPECT_EQ(services.at("ipps")->received, data);
    // Its own IPPS service and the two gathered in the earlier group make 3.
    EXPECT_EQ(bare->servicesList().size(), 3);

    auto other = TVKPrintServicesGroup::make();
    other->appendService(services.at("ipp2"));
    other->cancelResolveServices();
    EXPECT_FALSE(earlier->belongsToTheSameDeviceWithGroup(*other));
    EXPECT_FALSE(earlier->canMergeWithGroup(other.get()));
    // A null group is a valid argument and is simply refused.
    EXPECT_FALSE(earlier->canMergeWithGroup(nullptr));
}

} // namespace
