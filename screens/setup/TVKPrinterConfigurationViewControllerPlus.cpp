#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"

#include "base/images/TVKImageNamed.h"
#include "base/core/TVKLocalized.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKMoreInfoView.h"
#include "controls/TVKPlainText.h"
#include "controls/TVKPopover.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKWiFiNetworkMenuPopoverController.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKJoinHiddenNetworkSheet.h"
#include "screens/setup/TVKNetworkPasswordSheetController.h"
#include "screens/setup/TVKPrinterCollectionViewItem.h"
#include "screens/setup/TVKRenamePrinterViewControllerPlus.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "screens/setup/model/TVKPrinterTileModel.h"
#include "ui_PrinterConfigurationViewPlus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace pravon {

namespace {

using Model = TVKPrinterConfigurationModel;

constexpr int DeselectDelayMs = 500;
// The widest the name under the device's picture grows before it is shortened with an ellipsis
// (a name may have 63 bytes).
constexpr int DeviceNameMaximumWidth = 240;

// "<b>" markers as bold text, everything else as it is.
QString descriptionHtml(const QString &text) {
    return text.toHtmlEscaped()
        .replace(QStringLiteral("&lt;b&gt;"), QStringLiteral("<b>"))
        .replace(QStringLiteral("&lt;/b&gt;"), QStringLiteral("</b>"))
        .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

TVKPrinterConfigurationViewControllerPlus::TVKPrinterConfigurationViewControllerPlus(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer, const QString &deviceBonjourName,
    std::function<void()> shutdownCompletionBlock, Options options)
    : context_(context), shutdownCompletionBlock_(std::move(shutdownCompletionBlock)), printer_(printer) {
    model_ = std::make_unique<Model>(context_.models(), printer, deviceBonjourName, options.timing, options.makePort);
    lastCanContinue_ = model_->canContinue();
    lastCanGoBack_ = model_->canGoBack();
    if (printer_) {
        QPointer<TVKPrinterConfigurationViewControllerPlus> self(this);
        printerImageObservation_ = printer_->observePrinterImage([self] {
            if (self)
                self->refreshDevicePicture();
        });
    }

    connect(model_.get(), &Model::stateChanged, this, &TVKPrinterConfigurationViewControllerPlus::refresh);
    connect(model_.get(), &Model::popoverReloadingChanged, this, [this](bool reloading) {
        if (chooser_)
            chooser_->displayReloadingStatus(reloading);
    });
    connect(model_.get(), &Model::popoverNetworksChanged, this, [this] {
        if (!chooser_)
            return;
        // A list arriving while the user drags the window by its title bar waits for the next
        // one: the chooser does not change under a moving window.
        if (auto *mainWindow = qobject_cast<TVKMainWindow *>(view() ? view()->window() : nullptr);
            mainWindow && mainWindow->isMoving())
            return;
        QList<TVKChooserNetworkPtr> networks(model_->availableNetworks().begin(),
                                             model_->availableNetworks().end());
        chooser_->displayNetworks(networks);
    });
    connect(model_.get(), &Model::passwordSheetRequested, this,
            &TVKPrinterConfigurationViewControllerPlus::showPasswordSheet);
    connect(model_.get(), &Model::passwordSheetCloseRequested, this, [this] {
        if (passwordSheet_) {
            passwordSheet_->closeSheet();
            passwordSheet_->deleteLater();
        }
    });
    connect(model_.get(), &Model::hiddenNetworkSheetRequested, this,
            &TVKPrinterConfigurationViewControllerPlus::showHiddenNetworkSheet);
    connect(model_.get(), &Model::credentialsSheetRequested, this,
            &TVKPrinterConfigurationViewControllerPlus::showCredentialsSheet);
    connect(model_.get(), &Model::credentialsSheetDismissRequested, this,
            &TVKPrinterConfigurationViewControllerPlus::dismissCredentialsSheet);
    connect(model_.get(), &Model::alertRequested, this, &TVKPrinterConfigurationViewControllerPlus::showAlert);
    connect(model_.get(), &Model::alertCloseRequested, this, &TVKPrinterConfigurationViewControllerPlus::closeAlert);
    connect(model_.get(), &Model::deviceFound, this, [this] {
        if (!progressIndicator_)
            return;
        progressIndicator_->setSelected(true, true);
        QPointer<TVKProgressIndicator> indicator = progressIndicator_;
        QTimer::singleShot(DeselectDelayMs, this, [indicator] {
            if (indicator)
                indicator->setSelected(false, true);
        });
    });
    connect(model_.get(), &Model::popRequested, this, [this] {
        if (navigationController())
            navigationController()->popChildControllerAimated(true);
    });
}

TVKPrinterConfigurationViewControllerPlus::~TVKPrinterConfigurationViewControllerPlus() {
    if (agentManager_)
        agentManager_->removeTerminationAgent(this);
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    closeNetworksPopover();
    closeRenamePopover();
    dismissCredentialsSheet();
    if (connectionNotesView_)
        connectionNotesView_->setDelegate(nullptr);
    delete passwordSheet_.data();
    delete hiddenSheet_.data();
    delete errorAlert_.data();
    delete messageAlert_.data();
}

QWidget *TVKPrinterConfigurationViewControllerPlus::loadView() {
    auto *view = new QWidget;
    Ui::PrinterConfigurationViewPlus ui;
    ui.setupUi(view);
    auto &fonts = TVKFontsCollection::sharedCollection();
    ui.titleLabel->setText(Model::viewTitle());
    ui.titleLabel->setFont(fonts.headerFont());
    ui.viewDescriptionText->setText(descriptionHtml(model_->viewDescription()));
    ui.viewDescriptionText->setFont(fonts.descriptionRegularFont());
    WiFiNetworksButton_ = ui.WiFiNetworksButton;
    renamePrinterButton_ = ui.renamePrinterButton;
    joinButton_ = ui.joinButton;
    progressIndicator_ = ui.progressIndicator;
    progressText_ = ui.progressText;
    connectionNotesView_ = ui.connectionNotesView;
    renamePrinterButton_->setAccessibleName(TVKRenamePrinterModel::checkBoxTitle());
    // The device tiles' font for a device's name.
    renamePrinterButton_->setFont(fonts.descriptionSmallFont());
    // Return and Enter press it as Space does (a tool button takes Space alone).
    renamePrinterButton_->installEventFilter(this);
    refreshDevicePicture();
    joinButton_->setText(Model::joinButtonTitle());
    progressIndicator_->setAccessibleName(localized(QStringLiteral("Progress")));
    const QString notes = model_->processor() ? model_->processor()->connectionNotesFormat() : QString();
    if (!notes.isNull()) {
        connectionNotesView_->setFormat(notes);
        connectionNotesView_->setDelegate(this);
    } else {
        connectionNotesView_->hide();
    }
    connect(WiFiNetworksButton_, &QPushButton::clicked, this,
            &TVKPrinterConfigurationViewControllerPlus::displayAvailableNetworks);
    connect(renamePrinterButton_, &QToolButton::clicked, this,
            &TVKPrinterConfigurationViewControllerPlus::printerInfoRequested);
    connect(joinButton_, &QPushButton::clicked, this, &TVKPrinterConfigurationViewControllerPlus::joinPrinterToNetwork);
    QTimer::singleShot(0, this, &TVKPrinterConfigurationViewControllerPlus::refresh);
    return view;
}

void TVKPrinterConfigurationViewControllerPlus::refreshDevicePicture() {
    if (!isViewLoaded() || !renamePrinterButton_)
        return;
    QImage picture = printer_ ? printer_->printerImage() : QImage();
    if (picture.isNull()) {
        // The device tiles' picture, a device that only scans aside drawn as a printer (blue while
        // in its setup mode).
        using Tile = TVKPrinterTileModel;
        const bool scans = printer_ && printer_->isScanCapable();
        const bool prints = !scans || printer_->isPrintCapable();
        const bool inSetupMode = model_->device().inSetupMode;
        const Tile::Picture kind = Tile::picture(false, prints, scans, inSetupMode, false);
        picture = kind == Tile::Picture::Scanner ? TVKPrinterCollectionViewItem::defaultScannerImage()
                                                 : TVKImageNamed(Tile::pictureName(kind));
    }
    renamePrinterButton_->setIcon(QIcon(QPixmap::fromImage(picture)));
}

void TVKPrinterConfigurationViewControllerPlus::refresh() {
    const bool viewLoaded = isViewLoaded() && WiFiNetworksButton_;
    if (viewLoaded) {
        holdFocusBefore();
        WiFiNetworksButton_->setText(TVKPlainText::buttonTitle(model_->networkSelectionButtonTitle()));
        WiFiNetworksButton_->setAccessibleName(localized(QStringLiteral("Wi-Fi network")) + QStringLiteral(": ") +
                                               model_->networkSelectionButtonTitle());
        WiFiNetworksButton_->setEnabled(model_->isNetworkSelectionEnabled());
        renamePrinterButton_->setEnabled(model_->isJoinEnabled());
        // The name the rename popover starts with.
        const QString name = model_->printerBonjourName();
        const QString shown = QFontMetrics(renamePrinterButton_->font())
                                  .elidedText(name, Qt::ElideRight, DeviceNameMaximumWidth);
        renamePrinterButton_->setText(TVKPlainText::buttonTitle(shown));
        renamePrinterButton_->setToolTip(shown == name ? QString() : TVKPlainText::toolTip(name));
        renamePrinterButton_->setAccessibleDescription(name);
        joinButton_->setEnabled(model_->isJoinButtonEnabled());
        progressIndicator_->setState(unsigned(model_->progressState()), true);
        progressText_->setText(model_->progressText());
    }
    if (model_->canContinue() != lastCanContinue_) {
        lastCanContinue_ = model_->canContinue();
        emit canContinueChanged();
    }
    if (model_->canGoBack() != lastCanGoBack_) {
        lastCanGoBack_ = model_->canGoBack();
        emit canGoBackChanged();
        notifyCanTerminateChanged();
    }
    if (viewLoaded)
        giveBackHeldFocus();
}

QList<QWidget *> TVKPrinterConfigurationViewControllerPlus::screenControls() const {
    return {joinButton_, WiFiNetworksButton_, renamePrinterButton_};
}

void TVKPrinterConfigurationViewControllerPlus::holdFocusBefore() {
    QWidget *window = view()->window();
    QWidget *focus = window ? window->focusWidget() : nullptr;
    if (!focus || !screenControls().contains(focus))
        return;
    // Each control as refresh() turns it on or off.
    const bool staysEnabled = focus == joinButton_           ? model_->isJoinButtonEnabled()
                              : focus == WiFiNetworksButton_ ? model_->isNetworkSelectionEnabled()
                                                             : model_->isJoinEnabled();
    if (staysEnabled)
        return;
    focusBeforeWork_ = focus;
    view()->setFocus(Qt::OtherFocusReason);
}

void TVKPrinterConfigurationViewControllerPlus::giveBackHeldFocus() {
    QWidget *window = view()->window();
    if (!window || window->focusWidget() != view())
        return;
    const auto takes = [](QWidget *w) { return w && w->isVisible() && w->isEnabled(); };
    QList<QWidget *> candidates{focusBeforeWork_};
    if (const TVKNavigationController *navigation = navigationController();
        navigation && model_->canContinue())
        candidates << navigation->defaultContinueButton();
    candidates << screenControls();
    for (QWidget *candidate : std::as_const(candidates)) {
        if (takes(candidate)) {
            focusBeforeWork_ = nullptr;
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// --- Lifecycle ---

void TVKPrinterConfigurationViewControllerPlus::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    // An agent of the termination manager of the stack it shows in.
    if (navigationController() && !agentManager_) {
        agentManager_ = &navigationController()->terminationManager();
        agentManager_->addTerminationAgent(this);
    }
    unblockAutomaticFocus();
}

void TVKPrinterConfigurationViewControllerPlus::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    QWidget *window = view() ? view()->window() : nullptr;
    if (window && window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        window->installEventFilter(this);
    }
    model_->viewDidAppear(window && window->isActiveWindow());
    refresh();
}

void TVKPrinterConfigurationViewControllerPlus::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    context_.windowServices().closeInfoWindow(QStringLiteral("About Snapjoin"));
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
        watchedWindow_ = nullptr;
    }
    model_->viewWillDisappear(shutdownCompletionBlock_);
    closeNetworksPopover();
    closeRenamePopover();
    if (agentManager_) {
        agentManager_->removeTerminationAgent(this);
        agentManager_ = nullptr;
    }
    unblockAutomaticFocus();
}

bool TVKPrinterConfigurationViewControllerPlus::eventFilter(QObject *watched, QEvent *event) {
    if (watched == renamePrinterButton_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && renamePrinterButton_->isEnabled()) {
            renamePrinterButton_->click();
            return true;
        }
    }
    if (watched == watchedWindow_ &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        model_->setWindowKey(event->type() == QEvent::WindowActivate);
    return TVKNavigationChildController::eventFilter(watched, event);
}

void TVKPrinterConfigurationViewControllerPlus::prepareForAppTermination() {
    TVKNavigationChildController::prepareForAppTermination();
    model_->prepareForAppTermination();
}

int TVKPrinterConfigurationViewControllerPlus::terminationManagerShouldTerminate(TVKAppTerminationManager *manager) {
    QPointer<TVKPrinterConfigurationViewControllerPlus> self(this);
    return model_->terminationShouldTerminate([manager, self] {
        if (manager && self)
            manager->terminationAgentNotifyReadyToTerminate(self.data());
    });
}

// --- Continue ---

void TVKPrinterConfigurationViewControllerPlus::viewWillBeRemoved() {
    // Leaving the stack for good: the manager started for the next screen goes with it.
    model_->abandonWebSetup();
}

void TVKPrinterConfigurationViewControllerPlus::displayNextController() {
    const auto device = model_->deviceToContinueWith();
    if (!device || !navigationController())
        return;
    context_.session().setSelectedDevice(device);
    // The web setup goes on with a manager the cache starts for the device (handed to the setup
    // session); without a manager, or without a web-setup screen to take it (the manager is then
    // shut down again), the software follows, and without either the user is told.
    TVKNavigationChildControllerPtr next;
    if (model_->startWebSetup(device)) {
        next = context_.makeFirstScreen(TVKScreenFamily::WebSetup);
        if (!next)
            model_->abandonWebSetup();
    }
    if (!next)
        next = context_.makeFirstScreen(TVKScreenFamily::Software);
    if (next) {
        navigationController()->pushChildController(next, true);
        return;
    }
    showAlert(Model::AlertSlot::Error,
              TVKAlertContent{localized(QStringLiteral("The next step is not available yet.")),
                              localized(QStringLiteral("Your device is connected to the network. The web setup and the "
                                                       "software installation are not part of this version.")),
                              {localized(QStringLiteral("OK"))}});
}

// --- Focus blocking ---

QList<QWidget *> TVKPrinterConfigurationViewControllerPlus::focusedControls() const {
    QList<QWidget *> controls{joinButton_, renamePrinterButton_, WiFiNetworksButton_};
    if (const TVKNavigationController *navigation = navigationController()) {
        controls << navigation->defaultBackButton() << navigation->defaultContinueButton();
    }
    controls.removeAll(nullptr);
    return controls;
}

void TVKPrinterConfigurationViewControllerPlus::blockAutomaticFocus() {
    unblockAutomaticFocus();
    QWidget *focused = QApplication::focusWidget();
    for (QWidget *control : focusedControls()) {
        if (control == focused)
            continue;
        blockedFocus_.append({control, control->focusPolicy()});
        control->setFocusPolicy(Qt::NoFocus);
    }
}

void TVKPrinterConfigurationViewControllerPlus::unblockAutomaticFocus() {
    for (const auto &[control, policy] : std::as_const(blockedFocus_))
        if (control)
            control->setFocusPolicy(policy);
    blockedFocus_.clear();
}

// The main window's move tracking, on while the networks chooser is open.
static void trackMoving(QWidget *view, bool track) {
    if (auto *mainWindow = qobject_cast<TVKMainWindow *>(view ? view->window() : nullptr))
        mainWindow->setTrackWindowMoving(track);
}

// --- Networks popover ---

void TVKPrinterConfigurationViewControllerPlus::displayAvailableNetworks() {
    if (selectNetworkPopover_ && selectNetworkPopover_->isShown()) {
        selectNetworkPopover_->close();
        return;
    }
    closeRenamePopover();
    auto *popover = new TVKPopover(this);
    auto *chooser = new TVKWiFiNetworkMenuPopoverController(popover);
    chooser->setDelegate(this);
    QList<TVKChooserNetworkPtr> networks(model_->availableNetworks().begin(), model_->availableNetworks().end());
    chooser->displayNetworks(networks);
    if (model_->isNetworkSelected() && model_->selectedNetwork()) {
        for (const auto &network : model_->availableNetworks()) {
            if (network->name() == model_->selectedNetwork()->name()) {
                chooser->selectNetwork(network);
                break;
            }
        }
    }
    // The keyboard keeps working from the networks button while the chooser is open.
    popover->setTakesActivation(false);
    selectNetworkPopover_ = popover;
    chooser_ = chooser;
    model_->networksPopoverOpened();
    WiFiNetworksButton_->setChecked(true);
    trackMoving(view(), true);
    blockAutomaticFocus();
    popover->showRelativeToRect(WiFiNetworksButton_->rect(), WiFiNetworksButton_, Qt::BottomEdge);
}

void TVKPrinterConfigurationViewControllerPlus::closeNetworksPopover() {
    if (!selectNetworkPopover_)
        return;
    if (chooser_)
        chooser_->setDelegate(nullptr);
    auto popover = selectNetworkPopover_;
    selectNetworkPopover_ = nullptr;
    chooser_ = nullptr;
    popover->close();
    popover->deleteLater();
    model_->networksPopoverClosed();
    if (WiFiNetworksButton_)
        WiFiNetworksButton_->setChecked(false);
    trackMoving(view(), false);
    unblockAutomaticFocus();
}

void TVKPrinterConfigurationViewControllerPlus::networksPopoverControllerDidSelectNetwork(
    TVKWiFiNetworkMenuPopoverController *, const std::shared_ptr<const ITVKWirelessNetwork> &network) {
    for (const auto &each : model_->availableNetworks()) {
        if (each.get() == network.get()) {
            model_->selectNetwork(each);
            break;
        }
    }
    if (selectNetworkPopover_)
        selectNetworkPopover_->close();
}

void TVKPrinterConfigurationViewControllerPlus::networksPopoverControllerDidSelectJoiningHiddenNetwork(
    TVKWiFiNetworkMenuPopoverController *) {
    model_->selectJoiningHiddenNetwork();
    if (selectNetworkPopover_)
        selectNetworkPopover_->close();
}

void TVKPrinterConfigurationViewControllerPlus::networksPopoverControllerDidClose(TVKWiFiNetworkMenuPopoverController *chooser) {
    if (chooser)
        chooser->setDelegate(nullptr);
    if (selectNetworkPopover_)
        selectNetworkPopover_->deleteLater();
    selectNetworkPopover_ = nullptr;
    chooser_ = nullptr;
    model_->networksPopoverClosed();
    trackMoving(view(), false);
    unblockAutomaticFocus();
    if (WiFiNetworksButton_) {
        WiFiNetworksButton_->setChecked(false);
        WiFiNetworksButton_->setFocus(Qt::OtherFocusReason);
    }
}

// --- Rename popover ---

void TVKPrinterConfigurationViewControllerPlus::printerInfoRequested() {
    if (renamePrinterPopover_ && renamePrinterPopover_->isShown()) {
        renamePrinterPopover_->close();
        return;
    }
    closeNetworksPopover();
    auto *popover = new TVKPopover(this);
    auto *content = new TVKRenamePrinterViewControllerPlus(model_->printerBonjourName(), model_->printerRenameRequested(),
                                                           popover);
    content->setDelegate(this);
    renamePrinterPopover_ = popover;
    renamePrinterButton_->setChecked(true);
    blockAutomaticFocus();
    popover->showRelativeToRect(QRect(), renamePrinterButton_, Qt::BottomEdge);
    content->checkBox()->setFocus(Qt::OtherFocusReason);
}

void TVKPrinterConfigurationViewControllerPlus::closeRenamePopover() {
    if (!renamePrinterPopover_)
        return;
    // Closing by the program still takes what the popover holds, as the user's close does.
    renamePrinterPopover_->close();
}

void TVKPrinterConfigurationViewControllerPlus::renamePrinterControllerDidClose(TVKRenamePrinterViewControllerPlus *controller) {
    model_->renamePopoverClosed(controller->isRenamingEnabled(), controller->printerName());
    controller->setDelegate(nullptr);
    if (renamePrinterPopover_)
        renamePrinterPopover_->deleteLater();
    renamePrinterPopover_ = nullptr;
    unblockAutomaticFocus();
    if (renamePrinterButton_) {
        renamePrinterButton_->setChecked(false);
        renamePrinterButton_->setFocus(Qt::OtherFocusReason);
    }
}

// --- Join and sheets ---

void TVKPrinterConfigurationViewControllerPlus::joinPrinterToNetwork() {
    closeNetworksPopover();
    closeRenamePopover();
    model_->join();
}

void TVKPrinterConfigurationViewControllerPlus::showPasswordSheet(const QString &networkName,
                                                                  const QString &encryptionType) {
    QPointer<TVKPrinterConfigurationViewControllerPlus> self(this);
    auto *sheet = new TVKNetworkPasswordSheetController(networkName, encryptionType,
                                                        [self](const QString &password, bool joined) {
                                                            if (!self)
                                                                return;
                                                            if (self->passwordSheet_)
                                                                self->passwordSheet_->deleteLater();
                                                            self->passwordSheet_ = nullptr;
                                                            self->model_->passwordSheetEnded(
                                                                joined ? std::optional<QString>(password) : std::nullopt);
                                                        });
    passwordSheet_ = sheet;
    sheet->beginSheetModalForWindow(hostWindow());
}

void TVKPrinterConfigurationViewControllerPlus::showHiddenNetworkSheet(const QByteArrayList &names,
                                                                       const QString &presetName,
                                                                       const QByteArray &presetSSID) {
    auto *sheet = new TVKJoinHiddenNetworkSheet(names);
    if (!presetSSID.isEmpty())
        sheet->presetNetwork(presetSSID, presetName);
    else if (!presetName.isEmpty())
        sheet->setNetworkName(presetName);
    hiddenSheet_ = sheet;
    QPointer<TVKPrinterConfigurationViewControllerPlus> self(this);
    sheet->beginSheetModalForWindow(hostWindow(), [self](const TVKVeskWirelessNetworkPtr &network,
                                                         const QString &password) {
        if (!self)
            return;
        if (self->hiddenSheet_)
            self->hiddenSheet_->deleteLater();
        self->hiddenSheet_ = nullptr;
        self->model_->hiddenNetworkSheetEnded(network, password);
    });
}

void TVKPrinterConfigurationViewControllerPlus::showCredentialsSheet(const VKURLAuthenticationChallengeRef &challenge) {
    credentialsSheet_ = TVKUserCredentialsSheetController::controllerForVeskAuthentication(
        challenge->userName(), challenge, Model::joinButtonTitle());
    credentialsSheet_->setDelegate(this);
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(hostWindow(), credentialsSheet_->window(), {});
}

void TVKPrinterConfigurationViewControllerPlus::dismissCredentialsSheet() {
    if (!credentialsSheet_)
        return;
    credentialsSheet_->setDelegate(nullptr);
    TVKMainWindowSheets::com_qz_tarvik_endSheet(hostWindow(), credentialsSheet_->window());
    credentialsSheet_.release()->deleteLater();
}

void TVKPrinterConfigurationViewControllerPlus::userCredentialsSheetControllerDidEnterCredentials(
    TVKUserCredentialsSheetController *sheet) {
    model_->credentialsEntered(sheet->login(), sheet->password());
}

void TVKPrinterConfigurationViewControllerPlus::userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *) {
    model_->credentialsCancelled();
}

void TVKPrinterConfigurationViewControllerPlus::moreInfoViewDidRequestMoreInfo(TVKMoreInfoView *) {
    context_.windowServices().displayInfoWindowWithTitle(Model::viewTitle(), QStringLiteral("About Snapjoin"), nullptr);
}

// --- Alerts ---

void TVKPrinterConfigurationViewControllerPlus::showAlert(Model::AlertSlot slot, const TVKAlertContent &content) {
    closeAlert(slot);
    QPointer<TVKPrinterConfigurationViewControllerPlus> self(this);
    auto shown = std::make_shared<QPointer<TVKAlert>>();
    TVKAlert *alert = presentAlert(hostWindow(), content, [self, slot, shown](qint64 returnCode) {
        if (!self)
            return;
        auto &kept = slot == Model::AlertSlot::Error ? self->errorAlert_ : self->messageAlert_;
        if (kept == *shown)
            kept = nullptr;
        self->model_->alertEnded(slot, returnCode);
    });
    *shown = alert;
    (slot == Model::AlertSlot::Error ? errorAlert_ : messageAlert_) = alert;
}

void TVKPrinterConfigurationViewControllerPlus::closeAlert(Model::AlertSlot slot) {
    auto &kept = slot == Model::AlertSlot::Error ? errorAlert_ : messageAlert_;
    if (!kept)
        return;
    QPointer<TVKAlert> alert = kept;
    kept = nullptr;
    alert->com_qz_tarvik_closeSheetInWindow(hostWindow());
    alert->deleteLater();
}

} // namespace pravon
