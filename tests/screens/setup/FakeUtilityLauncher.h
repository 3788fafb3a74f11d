// A utility launcher for the finish screen's tests: answers a set utility URL and records each
// launch, whose completion the test runs (or has run at once). Header-only; main thread.
#pragma once

#include "websetup/launcher/ITVKUtilityLauncher.h"

#include <functional>
#include <optional>
#include <vector>

namespace pravon::test {

class FakeUtilityLauncher : public ITVKUtilityLauncher {
public:
    QUrl utility;
    struct Launch {
        QUrl url;
        std::function<void()> started;
        std::function<void(bool)> completion;
    };
    std::vector<Launch> launches;
    // When set, each launch starts its hand-over and completes at once with this answer.
    std::optional<bool> answerAtOnce;
    int utilityURLQueries = 0;

    QUrl utilityURL() override {
        ++utilityURLQueries;
        return utility;
    }
    void launchWithURL(const QUrl &url, std::function<void()> started,
                       std::function<void(bool)> completion) override {
        launches.push_back({url, started, completion});
        if (answerAtOnce) {
            if (*answerAtOnce && started)
                started();
            completion(*answerAtOnce);
        }
    }
};

} // namespace pravon::test
