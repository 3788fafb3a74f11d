/*
 * Builds the frame from its generated form and shows task views in a single host label, whose
 * pixmap stands in for the page while progress is up. Views that are replaced move to a hidden
 * holder inside the same widget tree, so deleting the root view deletes them too. A quit request
 * first takes the progress panel down, then opens a sheet whose return code goes through
 * quitSheetEnded to the delegate or to the navigation host. The provider flag and the guarded
 * sheet pointer keep registration and sheet from being doubled.
 */
#include "screens/websetup/TVKNimboWebFrameViewController.h"

#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKLayoutConstraint.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKViewExtensions.h"
#include "navigation/ITVKNavigationHost.h"
#include "navigation/TVKAlert.h"
#include "screens/websetup/model/TVKNimboWebFrameModel.h"

#include "ui_NimboWebFrameView.h"

#include <QGuiApplication>
#include <QPixmap>

namespace pravon {

namespace {

using Attr = TVKLayoutConstraint::Attribute;

QString applicationName() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

} // namespace

TVKNimboWebFrameViewController::TVKNimboWebFrameViewController(TVKAppTerminationManager *terminationManager,
                                                               ITVKNavigationHost *host)
    : terminationManager_(terminationManager), host_(host) {
    view_ = new QWidget;
    Ui::NimboWebFrameView ui;
    ui.setupUi(view_);
    contentViewHost_ = ui.contentViewHost;
    progressView_ = ui.progressView;
    progressIndicator_ = ui.progressIndicator;
    progressText_ = ui.progressText;
    progressView_->hide();
    progressIndicator_->setState(0);
    retiredViews_ = new QWidget(view_);
    retiredViews_->hide();
    // provider_ is set only here, under the null check, so stopBeingProvider can use
    // terminationManager_ without testing it again.
    if (terminationManager_) {
        terminationManager_->registerApplicationQuitConfirmationDialogProvider(this);
        provider_ = true;
    }
}

TVKNimboWebFrameViewController::~TVKNimboWebFrameViewController() {
    stopBeingProvider();
    // The sheet has to go before the view, because closing it needs the window that view_ sits in.
    if (skipSetupAlert_) {
        // Ended by the program: its completion does not run.
        skipSetupAlert_->com_qz_tarvik_closeSheetInWindow(view_ ? view_->window() : nullptr);
        delete skipSetupAlert_.data();
    }
    // Takes the host label, the current page and the retired views with it, as they are its
    // descendants. If something else deleted the view first, the guarded pointer is null and the
    // delete does nothing.
    delete view_.data();
}

void TVKNimboWebFrameViewController::stopBeingProvider() {
    if (!provider_)
        return;
    // Cleared before the call, so a second call, such as the destructor's after Close, returns
    // early and the registration is removed once.
    provider_ = false;
    terminationManager_->removeApplicationQuitConfirmationDialogProvider();
}

void TVKNimboWebFrameViewController::transitionToView(QWidget *view) {
    if (view == contentView_)
        return;
    if (contentView_) {
        contentView_->hide();
        contentView_->setParent(retiredViews_); // its constraints leave with it
    }
    // Drops the frozen image of the previous page, which would otherwise stay behind the new one.
    contentViewHost_->clear();
    contentView_ = view;
    if (!view)
        return;
    // The view must be inside the host before constraints tie the two together. Qt hides a widget
    // when its parent changes, hence the show() further down.
    view->setParent(contentViewHost_);
    TVKViewExtensions::com_qz_tarvik_addConstraints(
        contentViewHost_, {TVKLayoutConstraint::make(view, Attr::Left, contentViewHost_, Attr::Left),
                           TVKLayoutConstraint::make(view, Attr::Right, contentViewHost_, Attr::Right),
                           TVKLayoutConstraint::make(view, Attr::Top, contentViewHost_, Attr::Top),
                           TVKLayoutConstraint::make(view, Attr::Bottom, contentViewHost_, Attr::Bottom)});
    view->show();
    // The progress panel stays above the page.
    if (progressView_->isVisible())
        progressView_->raise();
    view->setFocus(Qt::OtherFocusReason);
}

void TVKNimboWebFrameViewController::displayProgress(const QString &text) {
    progressText_->setText(text);
    progressText_->setAccessibleName(text);
    if (contentView_) {
        // The page stays visible, frozen, behind the panel.
        const QPixmap still = contentView_->grab();
        contentViewHost_->setPixmap(still);
        contentView_->hide();
    }
    // isHidden() reads the panel's own flag, not whether the window is on screen. A repeated call
    // while progress is up therefore renews the text and the image but does not restart the
    // indicator.
    if (progressView_->isHidden()) {
        progressView_->show();
        progressView_->raise();
        progressIndicator_->setState(1, true);
    }
}

void TVKNimboWebFrameViewController::hideProgress() {
    if (contentView_)
        contentView_->show();
    contentViewHost_->clear();
    if (!progressView_->isHidden()) {
        progressIndicator_->setState(0);
        progressView_->hide();
    }
}

void TVKNimboWebFrameViewController::terminationManagerDidRequestQuitConfirmationDialogPresenting(
    TVKAppTerminationManager *) {
    // Runs even when no sheet follows, so a quit request also ends the progress display of an
    // inactive frame.
    hideProgress();
    if (skipSetupAlert_ || !active_)
        return;
    const TVKNimboWebFrameModel::QuitSheet sheet = TVKNimboWebFrameModel::quitSheet(applicationName());
    QPointer<TVKNimboWebFrameViewController> self(this);
    skipSetupAlert_ = presentAlert(
        view_->window(), TVKAlertContent{sheet.messageText, sheet.informativeText, sheet.buttonTitles},
        [self](qint64 returnCode) {
            if (self)
                self->quitSheetEnded(returnCode);
        });
}

void TVKNimboWebFrameViewController::quitSheetEnded(qint64 returnCode) {
    // Reset before the choice is acted on, so a later quit request can open a new sheet.
    skipSetupAlert_ = nullptr;
    switch (TVKNimboWebFrameModel::quitChoiceForReturnCode(returnCode)) {
    case TVKNimboWebFrameModel::QuitChoice::Continue:
        if (delegate_)
            delegate_->webFrameControllerDidRequestContinue(this);
        break;
    case TVKNimboWebFrameModel::QuitChoice::SkipToSoftwareDownload:
        if (delegate_)
            delegate_->webFrameControllerDidRequestCancel(this);
        break;
    case TVKNimboWebFrameModel::QuitChoice::Close:
        // Must come before terminate(): while still registered, the frame would be asked to
        // confirm the quit the user has just confirmed.
        stopBeingProvider();
        if (host_)
            host_->terminate();
        break;
    }
}

} // namespace pravon
