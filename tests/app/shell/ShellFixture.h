// Shared pieces of the shell tests: private settings and state folders for the process, a screen
// class with recorded hooks, a launched application delegate that never quits the process, and
// waiting on the event loop (EventLoopWait.h).
#pragma once

#include "app/shell/TVKAppDelegatePlus.h"
#include "navigation/TVKAppTerminationManager.h"
#include "navigation/TVKNavigationChildController.h"
#include "tests/support/EventLoopWait.h"

#include <QLabel>
#include <gtest/gtest.h>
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
    QWidget *loadView() override {
        if (!hasView_)
            return nullptr;
        auto *label = new QLabel(QString::fromStdString(name_));
        label->setObjectName(QString::fromStdString(name_));
        return label;
    }

private:
    void record(const char *hook, bool animated) {
        if (log_)
            log_->push_back(name_ + ":" + hook + (animated ? "+" : ""));
    }
    std::string name_;
    std::vector<std::string> *log_;
    bool hasView_;
};

// A factory that makes RecordingScreens named after it.
class RecordingFactory : public ITVKNavigationChildControllerFactory {
public:
    explicit RecordingFactory(std::string name) : name_(std::move(name)) {}
    int made = 0;
    TVKNavigationChildControllerPtr makeChildController() override {
        ++made;
        return TVKNavigationChildController::make<RecordingScreen>(name_ + "#" + std::to_string(made));
    }

private:
    std::string name_;
};

// A delegate launched on its own termination manager; quitting records instead of ending.
struct LaunchedShell {
    TVKAppTerminationManager manager;
    std::unique_ptr<TVKAppDelegatePlus> delegate;
    int quits = 0;

    LaunchedShell();
    ~LaunchedShell();
    TVKNavigationController &nav() { return *delegate->rootController(); }
    TVKMainWindow *window() { return delegate->mainWindow(); }
};

std::string screenName(const TVKNavigationChildControllerPtr &screen);

} // namespace pravon::test
