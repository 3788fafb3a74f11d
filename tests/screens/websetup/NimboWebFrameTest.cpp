// The web frame laid over a main window on the offscreen platform: the "Setup not complete" quit
// sheet and where each of its three choices leads (the delegate, or the end of the provider role
// and a quit request to the host), an inactive frame and a second request, the frozen page behind
// the progress panel, and the end of the provider role when the frame goes. Screenshot in
// test-output/screenshots/.
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKLayoutConstraint.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKViewExtensions.h"
#include "navigation/ITVKNavigationHost.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/websetup/TVKNimboWebFrameViewController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/websetup/WindowWithSheetsScreenshot.h"
#include "tests/support/EventLoopWait.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

using Attr = TVKLayoutConstraint::Attribute;

class RecordingHost : public ITVKNavigationHost {
public:
    bool isApplicationMoved() const override { return false; }
    QString applicationDisplayName() const override { return QStringLiteral("Pravon"); }
    void terminate() override { ++terminations; }
    int terminations = 0;
};

class RecordingDelegate : public TVKNimboWebFrameViewControllerDelegate {
public:
    void webFrameControllerDidRequestCancel(TVKNimboWebFrameViewController *) override { ++cancels; }
    void webFrameControllerDidRequestContinue(TVKNimboWebFrameViewController *) override { ++continues; }
    int cancels = 0;
    int continues = 0;
};

// A task page: a coloured panel with a heading, as a web page would fill the frame.
QWidget *makePage(const QString &heading, const QColor &colour) {
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, colour);
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(heading, page);
    QFont font = label->font();
    font.setPointSize(20);
    label->setFont(font);
    layout->addWidget(label, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(new QPushButton(QStringLiteral("Next"), page), 0, Qt::AlignRight | Qt::AlignBottom);
    return page;
}

// The frame over the main window's content, as the application lays an overlay.
struct FrameOverWindow {
    TVKAppTerminationManager termination;
    TVKNavigationController nav{&termination};
    RecordingHost host;
    RecordingDelegate delegate;
    std::unique_ptr<TVKNimboWebFrameViewController> frame =
        std::make_unique<TVKNimboWebFrameViewController>(&termination, &host);

    FrameOverWindow() {
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Pravon"));
        frame->setDelegate(&delegate);
        frame->setActive(true);
        nav.window()->resize(TVKNimboWebFrameViewController::ViewWidth,
                             TVKNimboWebFrameViewController::ViewHeight);
        QWidget *content = nav.window()->centralWidget();
        QWidget *view = frame->view();
        view->resize(TVKNimboWebFrameViewController::ViewWidth, TVKNimboWebFrameViewController::ViewHeight);
        view->setParent(content);
        TVKViewExtensions::com_qz_tarvik_addConstraints(
            content, {TVKLayoutConstraint::make(view, Attr::Left, content, Attr::Left),
                      TVKLayoutConstraint::make(view, Attr::Right, content, Attr::Right),
                      TVKLayoutConstraint::make(view, Attr::Top, content, Attr::Top),
                      TVKLayoutConstraint::make(view, Attr::Bottom, content, Attr::Bottom)});
        view->show();
        view->raise();
        nav.window()->show();
    }
    QWidget *window() const { return nav.window(); }
    // Asks to quit the way the application's menu and the window's close box do.
    void requestQuit() {
        ASSERT_TRUE(termination.isConfirmationForAppQuitRequired());
        termination.presentConfirmationDialogForApplicationQuit();
    }
    bool sheetShown() const {
        return frame->skipSetupAlert() &&
               TVKMainWindowSheets::sheetsOfWindow(window()).contains(frame->skipSetupAlert());
    }
};

} // namespace

// The sheet's texts, and each of its three buttons: Continue and Skip to Software Download go to
// the delegate and leave the frame the provider; Close ends that role and asks the host to quit.
TEST(NimboWebFrame, QuitSheetChoices) {
    struct Row {
        const char *name;
        int button;
        int continues, cancels, terminations;
        bool stillProvider;
    };
    const Row rows[] = {
        {"Continue", 0, 1, 0, 0, true},
        {"Skip to Software Download", 1, 0, 1, 0, true},
        {"Close", 2, 0, 0, 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FrameOverWindow f;
        f.frame->transitionToView(makePage("Choose your printer's country", QColor(236, 244, 252)));
        f.requestQuit();
        ASSERT_TRUE(waitFor([&] { return f.sheetShown(); }));
        TVKAlert *alert = f.frame->skipSetupAlert();
        EXPECT_EQ(alert->messageText(), "Setup not complete");
        ASSERT_EQ(alert->orderedButtons().size(), 3);
        EXPECT_EQ(alert->orderedButtons()[0]->text(), "Continue");
        EXPECT_EQ(alert->orderedButtons()[1]->text(), "Skip to Software Download");
        EXPECT_EQ(alert->orderedButtons()[2]->text(), "Close");
        EXPECT_TRUE(
            alert->informativeText().startsWith("If you close Pravon, you might not be able to print"));
        EXPECT_TRUE(
            alert->informativeText().contains("Click Continue to continue set up (recommended), Skip to "
                                              "Software Download to download and install printer drivers, "
                                              "or Close to quit the application."));
        if (row.button == 0)
            writeWindowWithSheetsScreenshot(f.window(), QStringLiteral("websetup-web-frame-quit-sheet"));
        QTest::mouseClick(alert->orderedButtons()[row.button], Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !f.frame->skipSetupAlert(); }));
        EXPECT_FALSE(TVKMainWindowSheets::sheetsOfWindow(f.window()).contains(alert));
        EXPECT_EQ(f.delegate.continues, row.continues);
        EXPECT_EQ(f.delegate.cancels, row.cancels);
        EXPECT_EQ(f.host.terminations, row.terminations);
        EXPECT_EQ(f.termination.isConfirmationForAppQuitRequired(), row.stillProvider);
    }
}

// The sheet can be answered from the keyboard: Return takes the default button, Continue.
TEST(NimboWebFrame, ReturnKeyAnswersContinue) {
    FrameOverWindow f;
    f.requestQuit();
    ASSERT_TRUE(waitFor([&] { return f.sheetShown(); }));
    QTest::keyClick(f.frame->skipSetupAlert(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !f.frame->skipSetupAlert(); }));
    EXPECT_EQ(f.delegate.continues, 1);
    EXPECT_EQ(f.host.terminations, 0);
}

// An inactive frame shows nothing and the quit stays refused; a second request while the sheet is
// shown only hides the progress.
TEST(NimboWebFrame, InactiveFrameAndSecondRequest) {
    FrameOverWindow f;
    f.frame->setActive(false);
    f.frame->displayProgress("Loading...");
    f.requestQuit();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.frame->skipSetupAlert(), nullptr);
    EXPECT_TRUE(TVKMainWindowSheets::sheetsOfWindow(f.window()).isEmpty());
    EXPECT_TRUE(f.frame->progressView()->isHidden());
    EXPECT_TRUE(f.termination.isConfirmationForAppQuitRequired());
    EXPECT_EQ(f.host.terminations, 0);

    f.frame->setActive(true);
    f.requestQuit();
    ASSERT_TRUE(waitFor([&] { return f.sheetShown(); }));
    TVKAlert *first = f.frame->skipSetupAlert();
    f.frame->displayProgress("Loading...");
    f.requestQuit();
    EXPECT_TRUE(f.frame->progressView()->isHidden());
    EXPECT_EQ(f.frame->skipSetupAlert(), first);
    EXPECT_EQ(TVKMainWindowSheets::sheetsOfWindow(f.window()).size(), 1);
}

// Progress over a page freezes the page as an image of itself behind the panel; hiding it shows
// the live page again. Without a page only the panel shows; a nil view clears the image.
TEST(NimboWebFrame, ProgressFreezesThePage) {
    FrameOverWindow f;
    QWidget *page = makePage("Register your printer", QColor(220, 236, 250));
    f.frame->transitionToView(page);
    ASSERT_TRUE(waitFor([&] { return page->isVisible() && page->width() > 0; }));
    EXPECT_EQ(page->parentWidget(), f.frame->contentViewHost());
    EXPECT_EQ(page->size(), f.frame->contentViewHost()->size());

    f.frame->displayProgress("Connecting to the online service...");
    EXPECT_EQ(f.frame->progressText()->text(), "Connecting to the online service...");
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(f.frame->progressView()->isVisible());
    EXPECT_EQ(f.frame->progressIndicator()->state(), 1u);
    const QPixmap still = f.frame->contentViewHost()->pixmap();
    ASSERT_FALSE(still.isNull());
    // The image is the page: its colour fills it.
    EXPECT_GT(countPixelsNear(still.toImage(), QColor(220, 236, 250), 8), still.width() * still.height() / 2);
    const QImage shot = writeScreenshot(f.window(), QStringLiteral("websetup-web-frame-progress"));
    EXPECT_GT(countPixelsNear(shot, QColor(220, 236, 250), 8), 0);

    f.frame->hideProgress();
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(f.frame->contentViewHost()->pixmap().isNull());
    EXPECT_TRUE(f.frame->progressView()->isHidden());
    EXPECT_EQ(f.frame->progressIndicator()->state(), 0u);

    f.frame->displayProgress("Loading...");
    f.frame->transitionToView(nullptr);
    EXPECT_EQ(f.frame->contentView(), nullptr);
    EXPECT_TRUE(f.frame->contentViewHost()->pixmap().isNull());
    EXPECT_FALSE(page->isVisible());
    f.frame->hideProgress();
    f.frame->displayProgress("Loading...");
    EXPECT_TRUE(f.frame->progressView()->isVisible());
    EXPECT_TRUE(f.frame->contentViewHost()->pixmap().isNull());
}

// A page shown again after another one comes back (the frame kept it), and the current page
// again changes nothing.
TEST(NimboWebFrame, PagesComeAndGo) {
    FrameOverWindow f;
    QPointer<QWidget> first = makePage("First", Qt::white);
    QPointer<QWidget> second = makePage("Second", Qt::white);
    f.frame->transitionToView(first);
    f.frame->transitionToView(first);
    EXPECT_TRUE(first->isVisible());
    f.frame->transitionToView(second);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    f.frame->transitionToView(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), f.frame->contentViewHost());
    EXPECT_EQ(first->size(), f.frame->contentViewHost()->size());
    f.frame.reset();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
}

// The frame is the provider from its making to its end; a sheet still shown then goes with it
// without answering.
TEST(NimboWebFrame, GoingAwayEndsTheProviderRole) {
    FrameOverWindow f;
    EXPECT_TRUE(f.termination.isConfirmationForAppQuitRequired());
    f.requestQuit();
    ASSERT_TRUE(waitFor([&] { return f.sheetShown(); }));
    f.frame.reset();
    EXPECT_FALSE(f.termination.isConfirmationForAppQuitRequired());
    EXPECT_TRUE(waitFor([&] { return TVKMainWindowSheets::sheetsOfWindow(f.window()).isEmpty(); }));
    EXPECT_EQ(f.delegate.continues + f.delegate.cancels + f.host.terminations, 0);
}
