// The context handed to every screen in its constructor. Its view half holds what only views
// use: the application's window services (flips, info windows, sheets, overlays), the maker of
// web page views, what opens URLs and the makers of the first screen of each screen family, by which a screen moves to another family without
// linking it. Its model half (models(), a TVKModelContext) is what the screen hands its model:
// the setup session, the makers of the workers, the usage tracker and the relaunch.
//
// Inside a family a screen makes its successor itself; across families it asks this context.
// The application builds the one context at start-up (building it makes nothing); tests build
// their own. Main thread only; the model half, the window services and the session belong to
// whoever built the context and outlive every screen.
#pragma once

#include "navigation/ITVKMainWindowManagement.h"
#include "platform/foundation/Error.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/context/TVKModelContext.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace pravon {

class ITVKWebPageViewMaker;
class TVKNimboSetupManager;
class TVKSetupSession;
struct TVKSetupCompletionStep;

// The screen families; each has a first screen another family may move to.
enum class TVKScreenFamily { Setup, Software, WebSetup };

class TVKScreenContext {
public:
    struct Parts {
        // The application's window services; a context without them gets the defaults of
        // ITVKMainWindowManagement (nothing happens).
        ITVKMainWindowManagement *windowServices = nullptr;
        // The first screen of each family, made over this context.
        std::function<TVKNavigationChildControllerPtr(const TVKScreenContext &)> makeSetupFirstScreen;
        std::function<TVKNavigationChildControllerPtr(const TVKScreenContext &)> makeSoftwareFirstScreen;
        std::function<TVKNavigationChildControllerPtr(const TVKScreenContext &)> makeWebSetupFirstScreen;
        // The screen after a local stage of a web-setup manager's setup, for the step the manager
        // names (the next online task's screen belongs to the web-setup family, which the setup
        // family's screens do not link); without it only finish steps make a screen.
        std::function<TVKNavigationChildControllerPtr(const TVKScreenContext &,
                                                      const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                      const TVKSetupCompletionStep &step)>
            makeSetupCompletionScreen;
        // The software management screen for a web-setup manager (the software family, which the
        // web-setup family does not link); without it there is none.
        std::function<TVKNavigationChildControllerPtr(const TVKScreenContext &,
                                                      const std::shared_ptr<TVKNimboSetupManager> &manager)>
            makeSoftwareManagementScreen;
        // The maker of web page views (the program's web page module), or why there is none;
        // the reminders' rows show their pages with it.
        std::function<Result<ITVKWebPageViewMaker *>()> webPageViews;
        // Opens a URL (a web page, a local folder) with the user's program; `failed` (may be
        // empty) gets a reason when it could not be opened. The application's is the desktop's
        // opener.
        std::function<void(const QUrl &url, std::function<void(const QString &reason)> failed)> openURL;
    };

    TVKScreenContext(TVKModelContext &models, Parts parts);
    TVKScreenContext(const TVKScreenContext &) = delete;
    TVKScreenContext &operator=(const TVKScreenContext &) = delete;

    TVKModelContext &models() const { return models_; }
    TVKSetupSession &session() const { return models_.session(); }
    ITVKMainWindowManagement &windowServices() const;
    // A new first screen of the family; null when the context has no maker for it.
    TVKNavigationChildControllerPtr makeFirstScreen(TVKScreenFamily family) const;
    // Empty without a part.
    const std::function<Result<ITVKWebPageViewMaker *>()> &webPageViews() const { return parts_.webPageViews; }
    // Opens the URL with the part; without one the opening fails at once.
    void openURL(const QUrl &url, std::function<void(const QString &reason)> failed) const;
    const auto &urlOpener() const { return parts_.openURL; }
    const auto &setupCompletionScreenMaker() const { return parts_.makeSetupCompletionScreen; }
    const auto &softwareManagementScreenMaker() const { return parts_.makeSoftwareManagementScreen; }

private:
    TVKModelContext &models_;
    Parts parts_;
    mutable ITVKMainWindowManagement noWindowServices_;
};

} // namespace pravon
