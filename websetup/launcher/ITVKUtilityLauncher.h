// What the finish screen needs of the utility launcher: where the maker's utility application
// lies (its desktop file), and opening the launch URL with it while the hand-over runs. Main
// thread only.
#pragma once

#include <QUrl>
#include <functional>

namespace pravon {

class ITVKUtilityLauncher {
public:
    virtual ~ITVKUtilityLauncher() = default;
    // The file URL of the utility's desktop file, or empty when it is not installed.
    virtual QUrl utilityURL() = 0;
    // Opens the URL with the utility. `transitionDidStart` (may be empty) runs when a watch for the
    // utility's window begins; `completion` runs exactly once with whether the utility was opened
    // and, where a watch ran, its window appeared.
    virtual void launchWithURL(const QUrl &url, std::function<void()> transitionDidStart,
                               std::function<void(bool)> completion) = 0;
};

} // namespace pravon
