// Screens for tests of the navigation stack and the application: a screen that records the hooks
// the stack sends it (and counts Continue, answers Back as told, leaves a factory when covered),
// and a factory that makes such screens. Main thread only.
#pragma once

#include "navigation/ITVKNavigationChildControllerFactory.h"
#include "navigation/TVKNavigationChildController.h"

#include <memory>
#include <string>
#include <vector>

namespace pravon::test {

// A screen that records the hooks the stack sends it.
class RecordingScreen : public TVKNavigationChildController {
    Q_OBJECT
public:
    explicit RecordingScreen(std::string name, std::vector<std::string> *log = nullptr, bool hasView = true)
        : name_(std::move(name)), log_(log), hasView_(hasView) {}
    const std::string &name() const { return name_; }
    std::shared_ptr<ITVKNavigationChildControllerFactory> factory;
    std::shared_ptr<ITVKNavigationChildControllerFactory> replacementControllerFactory() override { return factory; }
    bool handleBack = false;
    bool handleBackButtonPressed(QObject *) override { return handleBack; }
    int nextRequests = 0;
    void displayNextController() override { ++nextRequests; }

    void viewWillAppear(bool a) override { record("willAppear", a); }
    void viewDidAppear(bool a) override {
        TVKNavigationChildController::viewDidAppear(a);
        record("didAppear", a);
    }
    void viewWillDisappear(bool a) override {
        TVKNavigationChildController::viewWillDisappear(a);
        record("willDisappear", a);
    }
    void viewDidDisappear(bool a) override { record("didDisappear", a); }
    void viewWillBeRemoved() override { record("willBeRemoved", false); }

protected:
    // A label named after the screen, or none.
    QWidget *loadView() override;

private:
    void record(const char *hook, bool animated);
    std::string name_;
    std::vector<std::string> *log_;
    bool hasView_;
};

// A factory that makes RecordingScreens named after it.
class RecordingFactory : public ITVKNavigationChildControllerFactory {
public:
    explicit RecordingFactory(std::string name) : name_(std::move(name)) {}
    int made = 0;
    TVKNavigationChildControllerPtr makeChildController() override;

private:
    std::string name_;
};

// The name of a recording screen; "other" for any other screen, "none" for null.
std::string screenName(const TVKNavigationChildControllerPtr &screen);

} // namespace pravon::test
