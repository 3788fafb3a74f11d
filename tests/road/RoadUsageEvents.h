// The usage events a road sends, as the local usage collector of its network received them
// (tests/peers/peer starts it with the road's peers; the test tree's usage tracker sends to it):
// what the screens of the network-printer road send with the user's consent, screen by screen.
// Header-only, for RoadTest.cpp. Main thread.
#pragma once

#include "tests/support/EventLoopWait.h"
#include "tests/support/usage/UsageCollectorRecord.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace pravon::test {

// One expected event: its category, the actions any one of which it may carry, and a check of
// its label and value.
struct ExpectedUsageEvent {
    QString category;
    QStringList actions;
    std::function<bool(const UsageEvent &)> fits = [](const UsageEvent &) { return true; };
    QString description;

    bool matches(const UsageEvent &event) const {
        return event.category == category && actions.contains(event.action) && fits(event);
    }
};

// Events of one step of the road, in any order among themselves (a step may run its work side by
// side: two downloads, the test page and the test scan); the steps follow one another.
using ExpectedUsageStep = std::vector<ExpectedUsageEvent>;

// Whether the events are the steps' events, step after step, each step's in any order; `why`
// tells the first difference.
inline bool usageEventsFollowSteps(const std::vector<UsageEvent> &events,
                                   const std::vector<ExpectedUsageStep> &steps, QString *why) {
    std::size_t next = 0;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        std::vector<bool> taken(steps[s].size(), false);
        for (std::size_t n = 0; n < steps[s].size(); ++n, ++next) {
            if (next >= events.size()) {
                *why = QStringLiteral("step %1: %2 missing").arg(s + 1).arg(steps[s].size() - n);
                return false;
            }
            bool found = false;
            for (std::size_t e = 0; e < steps[s].size() && !found; ++e)
                if (!taken[e] && steps[s][e].matches(events[next]))
                    taken[e] = found = true;
            if (!found) {
                QStringList wanted;
                for (std::size_t e = 0; e < steps[s].size(); ++e)
                    if (!taken[e])
                        wanted << steps[s][e].description;
                *why = QStringLiteral("event %1 (%2) is none of step %3's: %4")
                           .arg(next + 1)
                           .arg(events[next].toString(), QString::number(s + 1),
                                wanted.join(QStringLiteral("; ")));
                return false;
            }
        }
    }
    if (next != events.size()) {
        *why = QStringLiteral("%1 events more than expected, from %2")
                   .arg(events.size() - next)
                   .arg(events[next].toString());
        return false;
    }
    return true;
}

// A road with both consents given on the welcome screen: the steps of choosing the device (road 1:
// found over DNS-SD, so its connection type is Bonjour; road 2: the device in Wi-Fi setup mode and
// its configuration), then each package downloaded, then the installation; the queue
// made by Add Device (the maker's driver or another), the test page and, where the walk
// scanned, the test scan; the finish screen (the utility opened, or the thank-you state when there is none).
// The welcome screen sends no start event on a first start (the agreements were not accepted when it loaded).
// Checked once the collector has them all (the last are sent as the finish screen shows).
inline void expectRoadUsageEvents(std::vector<ExpectedUsageStep> steps, int packages, bool scanned) {
    UsageCollectorRecord record;
    ASSERT_TRUE(record.exists()) << "no usage collector record at " << record.path().toStdString();
    QString model;
    const auto sameModel = [&model](const UsageEvent &e) {
        if (model.isEmpty())
            model = e.label;
        return !e.label.isEmpty() && e.label == model;
    };
    ExpectedUsageStep downloads;
    for (int i = 0; i < packages; ++i)
        downloads.push_back(
            {QStringLiteral("SoftwareDownload"),
             {QStringLiteral("SoftwareDownloadCompleted")},
             [](const UsageEvent &e) {
                 // A package the road serves over plain HTTP carries the failed HTTPS attempt in
                 // its label (" Err:HTTPS(...)") before the fallback's success.
                 return e.label.startsWith(QLatin1String("http")) && e.value && *e.value >= 0;
             },
             QStringLiteral("SoftwareDownload / SoftwareDownloadCompleted / <package URL> = seconds")});
    steps.push_back(downloads);
    steps.push_back(
        {{QStringLiteral("SoftwareInstallation"),
          {QStringLiteral("InstallationDidComplete")},
          [](const UsageEvent &e) {
              return e.label.startsWith(QLatin1String("Model: ")) &&
                     e.label.contains(QLatin1String("; Components: ")) && e.value && *e.value >= 0;
          },
          QStringLiteral("SoftwareInstallation / InstallationDidComplete / Model: ...; Components: ...")}});
    steps.push_back({{QStringLiteral("PrintQueueSetup"),
                      {QStringLiteral("QZPrintQueueDidCreate"), QStringLiteral("NonQZPrintQueueDidCreate")},
                      sameModel,
                      QStringLiteral("PrintQueueSetup / (Non)QZPrintQueueDidCreate / <model>")}});
    steps.push_back({{QStringLiteral("PrintQueueSetup"),
                      {QStringLiteral("TestPageDidPrint")},
                      sameModel,
                      QStringLiteral("PrintQueueSetup / TestPageDidPrint / <model>")}});
    if (scanned)
        steps.back().push_back({QStringLiteral("PrintQueueSetup"),
                                {QStringLiteral("TestPageDidScan")},
                                [sameModel](const UsageEvent &e) { return e.value == 1 && sameModel(e); },
                                QStringLiteral("PrintQueueSetup / TestPageDidScan / <model> = 1")});
    steps.push_back({{QStringLiteral("Finish"),
                      {QStringLiteral("LaunchQZUtility"), QStringLiteral("FinishConfiguration")},
                      sameModel,
                      QStringLiteral("Finish / LaunchQZUtility or FinishConfiguration / <model>")}});
    std::size_t count = 0;
    for (const auto &step : steps)
        count += step.size();
    // The kit sends its hits a few a second, the last ones as the finish screen shows.
    EXPECT_TRUE(waitFor([&] { return record.events().size() >= count; }, LongWaitLimitMs * 2));
    waitFor([] { return false; }, 1000); // a late extra event would show too
    const std::vector<UsageEvent> events = record.events();
    QString why;
    EXPECT_TRUE(usageEventsFollowSteps(events, steps, &why))
        << why.toStdString() << "\nreceived:\n"
        << UsageCollectorRecord::describe(events).toStdString();
}

// Road 1: the device found over DNS-SD (connection type Bonjour), then the events above.
inline void expectRoadOneUsageEvents(const QString &deviceName, int packages, bool scanned) {
    expectRoadUsageEvents(
        {{{QStringLiteral("ConnectionTypeCategory"),
           {QStringLiteral("ConnectionTypeBonjour")},
           [deviceName](const UsageEvent &e) { return e.label == deviceName; },
           QStringLiteral("ConnectionTypeCategory / ConnectionTypeBonjour / ") + deviceName}}},
        packages, scanned);
}

// Road 2: the device in Wi-Fi setup mode chosen (its connection type and the Wi-Fi configuration
// screen's start, both with the model its setup network names), its configuration completed
// (with the seconds it took), then the events above.
inline void expectRoadTwoUsageEvents(const QString &setupModel, int packages, bool scanned) {
    const auto bySetupModel = [setupModel](const UsageEvent &e) { return e.label == setupModel; };
    expectRoadUsageEvents(
        {{{QStringLiteral("ConnectionTypeCategory"),
           {QStringLiteral("ConnectionTypeSnapjoin")},
           bySetupModel,
           QStringLiteral("ConnectionTypeCategory / ConnectionTypeSnapjoin / ") + setupModel},
          {QStringLiteral("PrinterConfiguration"),
           {QStringLiteral("PrinterSelected")},
           bySetupModel,
           QStringLiteral("PrinterConfiguration / PrinterSelected / ") + setupModel}},
         {{QStringLiteral("PrinterConfiguration"),
           {QStringLiteral("ConfigurationDidComplete")},
           [bySetupModel](const UsageEvent &e) { return bySetupModel(e) && e.value && *e.value >= 0; },
           QStringLiteral("PrinterConfiguration / ConfigurationDidComplete / ") + setupModel +
               QStringLiteral(" = seconds")}}},
        packages, scanned);
}

} // namespace pravon::test
