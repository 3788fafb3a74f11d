// The configuration steps and their container on the offscreen platform: the stack and its
// dividers, the order of the expand and collapse notifications (at once and animated), the
// header's selected look and progress reports, and the print-queue step's content, requests,
// progress line and collapse block.
#include "controls/TVKProgressIndicator.h"
#include "screens/setup/TVKConfigurationStepsContainer.h"
#include "screens/setup/TVKDeviceQueueSetupStepController.h"
#include "tests/controls/ControlsScreenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace pravon;

namespace {

// A step that records the notifications it gets, in one log shared by the steps of a test.
class RecordingStep : public ITVKConfigurationStepController {
public:
    RecordingStep(std::string name, std::vector<std::string> &log, double header, double entire)
        : name_(std::move(name)), log_(log), header_(header), entire_(entire), view_(new QWidget) {}
    ~RecordingStep() override {
        if (view_ && !view_->parent())
            delete view_.data();
    }
    QWidget *contentView() override { return view_; }
    double headerHeight() const override { return header_; }
    double entireContentHeight() const override { return entire_; }
    void stepContentWillExpand(bool animated) override { record("will-expand", animated); }
    void stepContentDidExpand(bool animated) override { record("did-expand", animated); }
    void stepContentWillCollapse(bool animated) override { record("will-collapse", animated); }
    void stepContentDidCollapse(bool animated) override { record("did-collapse", animated); }

private:
    void record(const char *what, bool animated) {
        log_.push_back(name_ + " " + what + (animated ? " animated" : ""));
    }
    std::string name_;
    std::vector<std::string> &log_;
    double header_, entire_;
    QPointer<QWidget> view_;
};

struct Stack {
    QWidget window;
    QWidget *containerView = new QWidget(&window);
    TVKConfigurationStepsContainer container{containerView};
    std::vector<std::string> log;
    std::shared_ptr<RecordingStep> first = std::make_shared<RecordingStep>("first", log, 66, 214);
    std::shared_ptr<RecordingStep> second = std::make_shared<RecordingStep>("second", log, 50, 300);
    Stack() {
        window.resize(500, 700);
        containerView->setGeometry(0, 0, 500, 700);
        container.initializeSteps({first, second});
        window.show();
    }
    int heightOf(const std::shared_ptr<RecordingStep> &step) {
        QApplication::processEvents();
        return step->contentView()->height();
    }
};

class QueueStepDelegate : public TVKDeviceQueueSetupStepControllerDelegate {
public:
    void configurationStepControllerDidChangeProgressState(TVKConfigurationStepController *,
                                                           unsigned state) override {
        events.push_back("progress " + std::to_string(state));
    }
    void deviceQueueSetupStepControllerDidRequestAddNewDevice(TVKDeviceQueueSetupStepController *) override {
        events.push_back("add");
    }
    void
    deviceQueueSetupStepControllerDidRequestSwitchToQZDriver(TVKDeviceQueueSetupStepController *) override {
        events.push_back("switch");
    }
    void
    deviceQueueSetupStepControllerDidRequestUseCurrentDriver(TVKDeviceQueueSetupStepController *) override {
        events.push_back("keep");
    }
    std::vector<std::string> events;
};

using Log = std::vector<std::string>;

} // namespace

// Two steps make three views from the top: the first step, a one-point divider of grey 0.9 and
// the second step, both steps at their header heights; a second list changes nothing.
TEST(ConfigurationStepsContainer, StacksStepsCollapsedWithOneDividerBetween) {
    Stack s;
    const auto children = s.containerView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(s.first->contentView()->y(), 0);
    EXPECT_EQ(s.heightOf(s.first), 66);
    QWidget *divider = nullptr;
    for (QWidget *child : children)
        if (child != s.first->contentView() && child != s.second->contentView())
            divider = child;
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->height(), 1);
    EXPECT_EQ(divider->y(), 66);
    EXPECT_EQ(divider->width(), 500);
    EXPECT_EQ(divider->palette().color(QPalette::Window), QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    EXPECT_EQ(s.second->contentView()->y(), 67);
    EXPECT_EQ(s.heightOf(s.second), 50);
    EXPECT_EQ(s.container.displayedStepIndex(), TVKConfigurationStepsContainer::NotFound);

    Log other;
    auto third = std::make_shared<RecordingStep>("third", other, 66, 214);
    s.container.initializeSteps({third});
    EXPECT_EQ(s.container.steps().size(), 2u);
    EXPECT_EQ(s.containerView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 3);
    EXPECT_EQ(third->contentView()->parent(), nullptr);
}

// Expanding and collapsing at once: the notifications each change sends, in order, and the
// heights the steps end with.
TEST(ConfigurationStepsContainer, NotificationsAndHeightsWithoutAnimation) {
    Stack s;
    s.container.expandContentOfStep(nullptr, false);
    EXPECT_EQ(s.log, Log{});

    s.container.expandContentOfStep(s.first.get(), false);
    EXPECT_EQ(s.log, (Log{"first will-expand", "first did-expand"}));
    EXPECT_EQ(s.heightOf(s.first), 214);
    EXPECT_EQ(s.second->contentView()->y(), 215);

    s.log.clear();
    s.container.expandContentOfStep(s.first.get(), false);
    EXPECT_EQ(s.log, Log{});

    s.container.expandContentOfStep(s.second.get(), false);
    EXPECT_EQ(s.log,
              (Log{"first will-collapse", "second will-expand", "first did-collapse", "second did-expand"}));
    EXPECT_EQ(s.heightOf(s.first), 66);
    EXPECT_EQ(s.heightOf(s.second), 300);
    EXPECT_EQ(s.container.displayedStepIndex(), 1u);

    s.log.clear();
    s.container.expandContentOfStep(nullptr, false);
    EXPECT_EQ(s.log, (Log{"second will-collapse", "second did-collapse"}));
    EXPECT_EQ(s.heightOf(s.second), 50);
    EXPECT_EQ(s.container.displayedStepIndex(), TVKConfigurationStepsContainer::NotFound);

    // A step that is not in the stack counts as none.
    Log other;
    RecordingStep stranger("stranger", other, 66, 214);
    s.container.expandContentOfStep(s.first.get(), false);
    s.log.clear();
    s.container.expandContentOfStep(&stranger, false);
    EXPECT_EQ(s.log, (Log{"first will-collapse", "first did-collapse"}));
    EXPECT_EQ(other, Log{});
}

// Animated: both will-notifications at once, the did-notifications only when the heights have
// reached their ends; a second change during an animation lets the first one finish first.
TEST(ConfigurationStepsContainer, AnimatedSwitchNotifiesAfterTheAnimation) {
    Stack s;
    s.container.expandContentOfStep(s.first.get(), false);
    s.log.clear();
    s.container.expandContentOfStep(s.second.get(), true);
    EXPECT_EQ(s.log, (Log{"first will-collapse animated", "second will-expand animated"}));
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), size_t(4), 30000);
    EXPECT_EQ(s.log, (Log{"first will-collapse animated", "second will-expand animated",
                          "first did-collapse animated", "second did-expand animated"}));
    EXPECT_EQ(s.heightOf(s.first), 66);
    EXPECT_EQ(s.heightOf(s.second), 300);

    s.log.clear();
    s.container.expandContentOfStep(s.first.get(), true);
    s.container.expandContentOfStep(nullptr, true);
    EXPECT_EQ(s.log, (Log{"second will-collapse animated", "first will-expand animated",
                          "second did-collapse animated", "first did-expand animated",
                          "first will-collapse animated"}));
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), size_t(6), 30000);
    EXPECT_EQ(s.log.back(), "first did-collapse animated");
    EXPECT_EQ(s.heightOf(s.first), 66);
    EXPECT_EQ(s.heightOf(s.second), 50);
}

// The header's selected look: number image, title colour and the indicator follow a change
// only; the delegate hears of every progress call, also one that changes nothing.
TEST(ConfigurationStepController, SelectedLookAndProgressReports) {
    TVKDeviceQueueSetupStepController step;
    QueueStepDelegate delegate;
    step.setDelegate(&delegate);
    const QColor unselected = step.unselectedStepColor();
    EXPECT_EQ(step.stepTextLabel()->palette().color(QPalette::WindowText), unselected);
    EXPECT_FALSE(step.progressIndicator()->isSelected());

    step.setSelected(true);
    EXPECT_TRUE(step.isSelected());
    EXPECT_EQ(step.stepTextLabel()->palette().color(QPalette::WindowText), QColor(0, 150, 214));
    EXPECT_EQ(step.stepNumberImageView()->pixmap().toImage(), step.selectedStepNumberImage().toImage());
    EXPECT_FALSE(step.selectedStepNumberImage().isNull());
    EXPECT_TRUE(step.progressIndicator()->isSelected());

    // The same value again touches nothing: a changed indicator stays as it is.
    step.progressIndicator()->setSelected(false);
    step.setSelected(true, true);
    EXPECT_FALSE(step.progressIndicator()->isSelected());

    step.setSelected(false, true);
    EXPECT_EQ(step.stepNumberImageView()->pixmap().toImage(), step.unselectedStepNumberImage().toImage());
    QTRY_COMPARE_WITH_TIMEOUT(step.stepTextLabel()->palette().color(QPalette::WindowText), unselected, 30000);

    step.setProgressState(1);
    step.setProgressState(1);
    step.setProgressState(2, true);
    EXPECT_EQ(step.progressState(), 2u);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"progress 1", "progress 1", "progress 2"}));
}

// The print-queue step's content is made when it starts to expand, from the values set before;
// expanding enables the buttons and hides the progress line; the buttons reach the delegate.
TEST(DeviceQueueSetupStepController, ContentFollowsTheQueueAtEachExpansion) {
    QWidget window;
    window.resize(560, 700);
    auto *containerView = new QWidget(&window);
    containerView->setGeometry(0, 0, 560, 700);
    TVKConfigurationStepsContainer container(containerView);
    auto step = std::make_shared<TVKDeviceQueueSetupStepController>();
    QueueStepDelegate delegate;
    step->setDelegate(&delegate);
    container.initializeSteps({step});
    window.show();

    EXPECT_TRUE(step->containerView()->isHidden());
    EXPECT_EQ(step->stepTextLabel()->text(), "Add and Verify");
    EXPECT_EQ(step->entireContentHeight(), step->stepHeight());
    EXPECT_GT(step->stepHeight(), 66.0);

    step->setDriverOrigin(1);
    step->setQueueMatchResult(2);
    step->disableControls();
    step->displayProgressMessage("Adding...");
    container.expandContentOfStep(step.get(), false);
    EXPECT_FALSE(step->containerView()->isHidden());
    EXPECT_TRUE(step->isContentVisible());
    EXPECT_TRUE(step->addDeviceButton()->isHidden());
    EXPECT_FALSE(step->switchToQZDriverButton()->isHidden());
    EXPECT_FALSE(step->useCurrentDriverButton()->isHidden());
    EXPECT_TRUE(step->addDeviceLabel()->text().startsWith("A generic printer driver"));
    EXPECT_TRUE(step->switchToQZDriverButton()->isEnabled());
    EXPECT_EQ(step->queueCreationProgressIndicator()->state(), 0u);
    EXPECT_EQ(step->progressTextField()->text(), "");
    EXPECT_GE(step->addDeviceLabel()->minimumHeight(), step->addDeviceLabel()->fontMetrics().height() * 2);
    step->setSelected(true);
    QApplication::processEvents();
    pravon::test::writeScreenshot(&window, "setup-print-queue-step");

    QTest::mouseClick(step->switchToQZDriverButton(), Qt::LeftButton);
    step->useCurrentDriverButton()->setFocus();
    QTest::keyClick(step->useCurrentDriverButton(), Qt::Key_Space);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"switch", "keep"}));

    // New values while expanded show only after the step is collapsed and opened again, which the
    // collapse block does once.
    step->setDriverOrigin(2);
    step->setQueueMatchResult(3);
    EXPECT_TRUE(step->addDeviceButton()->isHidden());
    int blockRuns = 0;
    step->setCollapseNotificationBlock([&] {
        ++blockRuns;
        container.expandContentOfStep(step.get(), false);
    });
    container.expandContentOfStep(nullptr, false);
    EXPECT_EQ(blockRuns, 1);
    EXPECT_FALSE(step->addDeviceButton()->isHidden());
    EXPECT_EQ(step->addDeviceButton()->text(), "&Update...");
    EXPECT_EQ(step->addDeviceLabel()->text(), "Print queue for your device needs to be updated.");
    EXPECT_TRUE(step->switchToQZDriverButton()->isHidden());
    QTest::mouseClick(step->addDeviceButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.events.back(), "add");
    container.expandContentOfStep(nullptr, false);
    EXPECT_EQ(blockRuns, 1);
    EXPECT_TRUE(step->containerView()->isHidden());
    EXPECT_FALSE(step->isContentVisible());

    // A disabled step sends nothing.
    step->disableControls();
    QTest::mouseClick(step->addDeviceButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.events.size(), 3u);
}

// The progress line: spinning with the text, spinning with none for a null text, gone when hidden.
TEST(DeviceQueueSetupStepController, ProgressMessage) {
    TVKDeviceQueueSetupStepController step;
    step.displayProgressMessage("Removing the old queue...");
    EXPECT_EQ(step.queueCreationProgressIndicator()->state(), 1u);
    EXPECT_EQ(step.progressTextField()->text(), "Removing the old queue...");
    step.displayProgressMessage(QString());
    EXPECT_EQ(step.queueCreationProgressIndicator()->state(), 1u);
    EXPECT_EQ(step.progressTextField()->text(), "");
    step.hideProgressMessage();
    EXPECT_EQ(step.queueCreationProgressIndicator()->state(), 0u);
}

// A view with no height of its own expands to the fallback height.
TEST(DeviceQueueSetupStepController, ViewWithoutHeightExpandsToTheFallback) {
    class ZeroHeightStep : public TVKDeviceQueueSetupStepController {
    public:
        ZeroHeightStep() {
            contentView()->resize(contentView()->width(), 0);
            awakeFromNib();
        }
    };
    ZeroHeightStep step;
    EXPECT_EQ(step.stepHeight(), 0.0);
    EXPECT_EQ(step.entireContentHeight(), 298.0);
    EXPECT_EQ(step.headerHeight(), 66.0);
}
