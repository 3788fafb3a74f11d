/*
 * Shows the devices found on the network as a row of tiles, keeps the chosen one in the setup
 * session and pushes the screen that a decision about it leads to. The model holds the search,
 * panel and decision state and answers through the signals connected in the constructor; the row
 * itself exists only after loadView. Filling starts in viewWillAppear, and devices found later
 * come in through addDevice. Leaving first stops the listening and then empties the row, so the
 * next appearance fills it anew. The tile map and the collection have to change together.
 */
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"

#include "base/images/TVKImageNamed.h"
#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "controls/TVKButtonAccessibility.h"
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKMenuItemView.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMenuWindowController.h"
#include "controls/TVKNotFoundIndex.h"
#include "controls/TVKProgressIndicator.h"
#include "discovery/printer/ITVKPrinter.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKEnableBonjourViewController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKPrinterCollectionViewItem.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "screens/setup/TVKPrinterTileObject.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/setup/TVKWirelessSetupProposalViewController.h"
#include "screens/setup/model/TVKEnableBonjourModel.h"

#include "ui_SelectPrinterViewPlus.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace pravon {

namespace {

// Compares by location type and identifier, not by address, so a device found again as a new
// object still matches the one the session kept. The same identifier under another location type
// counts as a different device.
bool sameDevice(const ITVKPrinter &a, const ITVKPrinter &b) {
    return a.locationType() == b.locationType() && a.identifier() == b.identifier();
}

// Makes a fresh selection screen that goes on with the same discovery manager. The context is held
// by reference and has to outlive the factory; the manager is shared.
class SelectPrinterFactory : public ITVKNavigationChildControllerFactory {
public:
    SelectPrinterFactory(const TVKScreenContext &context, std::shared_ptr<TVKDeviceDiscoveryManager> manager,
                         bool ignoreInitialSelection)
        : context_(context), manager_(std::move(manager)), ignoreInitialSelection_(ignoreInitialSelection) {}
    std::shared_ptr<TVKNavigationChildController> makeChildController() override {
        auto screen = TVKNavigationChildController::make<TVKSelectPrinterViewControllerPlus>(context_, manager_);
        // Has to be set before the screen appears, because the first fill reads the flag and then
        // clears it.
        screen->setShouldIgnoreInitialSelection(ignoreInitialSelection_);
        return screen;
    }

private:
    const TVKScreenContext &context_;
    std::shared_ptr<TVKDeviceDiscoveryManager> manager_;
    bool ignoreInitialSelection_;
};

// Gives the words that presentUnavailableStepAlert puts into its sentence. With no default case, a
// compiler that checks enum switches can point out a new destination that has no name here.
QString destinationName(TVKFlowDestination destination) {
    switch (destination) {
    case TVKFlowDestination::ConnectScreen:
        return localized(QStringLiteral("the connection and test page"));
    case TVKFlowDestination::ScanTest:
        return localized(QStringLiteral("the scan test"));
    case TVKFlowDestination::WiFiConfiguration:
        return localized(QStringLiteral("the Wi-Fi configuration"));
    case TVKFlowDestination::WirelessSetupProposal:
        return localized(QStringLiteral("the wireless setup"));
    case TVKFlowDestination::WebSetup:
        return localized(QStringLiteral("the web setup"));
    case TVKFlowDestination::EnableBonjour:
        return localized(QStringLiteral("the Bonjour setup"));
    case TVKFlowDestination::Software:
        return localized(QStringLiteral("the software installation"));
    case TVKFlowDestination::None:
        break;
    }
    // Reached for None, which has no screen and so no name; goOnWithDevice shows no alert for it.
    return QString();
}

} // namespace

// Only wires the model to the screen; listening begins later, in setupInitiallyDiscoveredDevices.
// The session's device is remembered here, before a new selection can replace it, so that the row
// can choose it again.
TVKSelectPrinterViewControllerPlus::TVKSelectPrinterViewControllerPlus(
    const TVKScreenContext &context, std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager,
    TVKSelectPrinterModel::Timing timing)
    : context_(context), model_(context.models(), std::move(discoveryManager), timing),
      reselect_(context.session().selectedDevice()) {
    // The model asks for these counts when it needs them, so they follow the row as it changes.
    // Both are 0 until loadView has made the collection.
    model_.setObjectCounts([this] { return collection_ ? collection_->allObjects().size() : 0; },
                           [this] { return collection_ ? collection_->arrangedObjects().size() : 0; });
    connect(&model_, &TVKSelectPrinterModel::deviceFound, this, &TVKSelectPrinterViewControllerPlus::addDevice);
    connect(&model_, &TVKSelectPrinterModel::deviceLost, this, &TVKSelectPrinterViewControllerPlus::removeDevice);
    // Ending one search takes away only the tiles that go with it; devices found in other ways
    // stay in the row.
    connect(&model_, &TVKSelectPrinterModel::searchStopped, this,
            [this](TVKSelectPrinterModel::Search search) {
                removeDevicesPassing([search](const ITVKPrinter &device) {
                    return TVKSelectPrinterModel::tileGoesWithSearch(search, device);
                });
            });
    // The old result has to be removed by name: tiles are told apart by device object, so adding
    // the new one alone would leave both in the row. The first result of a search may have no
    // previous device.
    connect(&model_, &TVKSelectPrinterModel::searchResultReplaced, this,
            [this](const std::shared_ptr<ITVKPrinter> &previous, const std::shared_ptr<ITVKPrinter> &device) {
                if (previous)
                    removeDevice(previous);
                addDevice(device);
            });
    // The predicate set in loadView asks the model at each call, so a changed filter needs a
    // reload and no new predicate.
    connect(&model_, &TVKSelectPrinterModel::filterChanged, this, [this] {
        if (collection_)
            collection_->reload();
    });
    connect(&model_, &TVKSelectPrinterModel::panelChanged, this, &TVKSelectPrinterViewControllerPlus::applyPanel);
    connect(&model_, &TVKSelectPrinterModel::decidingChanged, this,
            &TVKSelectPrinterViewControllerPlus::decidingDidChange);
    connect(&model_, &TVKSelectPrinterModel::searchMenuRequested, this,
            &TVKSelectPrinterViewControllerPlus::showSearchMenu);
    connect(&model_, &TVKSelectPrinterModel::searchMenuClosed, this, &TVKSelectPrinterViewControllerPlus::closeSearchMenu);
    connect(&model_, &TVKSelectPrinterModel::presentNotFoundAlert, this,
            &TVKSelectPrinterViewControllerPlus::presentNotFoundAlert);
    connect(&model_, &TVKSelectPrinterModel::closeNotFoundAlert, this,
            &TVKSelectPrinterViewControllerPlus::closeNotFoundAlert);
    // Waits for the next turn of the event loop, so the row can take in its changes first. The
    // screen may have been hidden by then, hence the test inside the timer.
    connect(&model_, &TVKSelectPrinterModel::selectFirstTileRequested, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (collection_ && isVisible())
                collection_->applyInitialSelection(0);
        });
    });
}

// The collection's delegate is this screen and its predicate captures it, so both are cleared
// before the members are destroyed; otherwise the collection could call into a screen that is half
// gone.
TVKSelectPrinterViewControllerPlus::~TVKSelectPrinterViewControllerPlus() {
    if (progressViewItem_)
        progressViewItem_->shutDown();
    closeSearchMenu();
    model_.stopListening();
    if (collection_) {
        collection_->setDelegate(nullptr);
        collection_->setFilterPredicate({});
    }
}

// Builds the widgets and the tile row. Everything that tests collection_ or a widget for null does
// so because it can run before this method.
QWidget *TVKSelectPrinterViewControllerPlus::loadView() {
    auto *view = new QWidget;
    // This struct only holds pointers and ends with the method. The widgets belong to the view, so
    // those needed later are copied into members.
    Ui::SelectPrinterViewPlus ui;
    ui.setupUi(view);
    auto &fonts = TVKFontsCollection::sharedCollection();
    ui.titleLabel->setText(model_.title());
    ui.titleLabel->setFont(fonts.headerFont());
    descriptionText_ = ui.descriptionText;
    descriptionText_->setText(model_.descriptionText());
    descriptionText_->setFont(fonts.descriptionRegularFont());

    searchField_ = ui.searchField;
    // Stays off until viewDidAppear; showSearch turns it off again while the bar fades in.
    searchField_->setEnabled(false);
    searchField_->setMaxLength(255);
    searchField_->setPlaceholderText(model_.placeHolderText());
    searchField_->setFont(fonts.searchFieldFont());
    searchField_->setAccessibleName(localized(QStringLiteral("Search")));
    // Reacts to changes made by code as well as to typing, so the clear() in hideSearch also
    // reaches the model.
    connect(searchField_, &QLineEdit::textChanged, &model_, &TVKSelectPrinterModel::setSearchPattern);
    // Qt sends this on Return and when the field loses the focus; in both cases the suggestions no
    // longer belong to anything being typed.
    connect(searchField_, &QLineEdit::editingFinished, this, &TVKSelectPrinterViewControllerPlus::closeSearchMenu);
    searchBar_ = ui.searchBar;
    searchBar_->hide();
    ui.searchDoneButton->setText(model_.cancelButtonTitle());
    connect(ui.searchDoneButton, &QPushButton::clicked, this, &TVKSelectPrinterViewControllerPlus::hideSearch);

    searchButton_ = ui.searchButton;
    searchButton_->setIcon(QIcon(QPixmap::fromImage(TVKImageNamed(QStringLiteral("SearchLight")))));
    searchButton_->setText(localized(QStringLiteral("Search")));
    searchButton_->setToolTip(model_.placeHolderText());
    TVKButtonAccessibility::com_qz_tarvik_setAccessibilityTitle(
        searchButton_, localized(TVKTextKey{QStringLiteral("TVKSearchButton"), QStringLiteral("Search")}));
    connect(searchButton_, &QToolButton::clicked, this, &TVKSelectPrinterViewControllerPlus::showSearch);
    searchInfoButton_ = ui.searchInfoButton;
    TVKButtonAccessibility::com_qz_tarvik_setAccessibilityTitle(searchInfoButton_, localized(QStringLiteral("More Info")));
    searchInfoButton_->setToolTip(localized(QStringLiteral("More Info")));
    connect(searchInfoButton_, &QToolButton::clicked, this, &TVKSelectPrinterViewControllerPlus::showPrinterSelectionInfo);

    searchStateView_ = ui.searchStateView;
    mainProgressIndicator_ = ui.mainProgressIndicator;
    mainProgressIndicator_->setState(1);
    searchProgressLabel_ = ui.searchProgressLabel;
    searchResultsTitleLabel_ = ui.searchResultsTitleLabel;
    searchResultsDescriptionLabel_ = ui.searchResultsDescriptionLabel;
    searchProgressLabel_->setFont(fonts.descriptionRegularFont());
    searchResultsTitleLabel_->setFont(fonts.descriptionBoldFont());
    searchResultsDescriptionLabel_->setFont(fonts.descriptionSmallFont());

    menuView_ = TVKMenuView::menuView();
    menuView_->setHandlesSpaceKey(false);
    menuWindowController_ = std::make_unique<TVKMenuWindowController>(menuView_);

    collection_ = std::make_unique<TVKCollectionViewController>();
    collection_->setDelegate(this);
    // Tiles that all fit stand spread across the row (each tile keeps its right-hand spacing).
    if (TVKCollectionView *row = collection_->collectionView())
        row->setSpreadsTiles(true);
    collection_->setSortDescriptors(deviceSortDescriptors());
    collection_->setFilterPredicate([this](const TVKCollectionObjectWrapperRepresentation &wrapper) {
        return model_.isShown(TVKPrinterTileObject::deviceOf(wrapper.wrappedObject().get()).get());
    });
    ui.scrollViewContainer->layout()->addWidget(collection_->view());
    collection_->view()->setAccessibleName(localized(QStringLiteral("Devices")));
    // A fill requested before the view existed only left this flag behind; it is carried out now
    // that there is a row to fill.
    if (shouldSetupInitiallyDiscoveredDevices_)
        setupInitiallyDiscoveredDevices();
    return view;
}

// Sorts by representation order, then by name, and last by hash. The hash decides between tiles
// equal in the first two, so two devices with the same name keep a settled order.
QList<TVKSortDescriptor> TVKSelectPrinterViewControllerPlus::deviceSortDescriptors() {
    return {{QStringLiteral("representationOrder"), true, false},
            {QStringLiteral("humanReadableName"), true, true},
            {QStringLiteral("hash"), true, false}};
}

// Made on first use and owned by the screen, so callers must not delete it. The destructor shuts
// it down only if it was ever made.
TVKDiscoveringProgressViewItem *TVKSelectPrinterViewControllerPlus::progressViewItem() {
    if (!progressViewItem_)
        progressViewItem_ = std::make_unique<TVKDiscoveringProgressViewItem>();
    return progressViewItem_.get();
}

// Reads the choice from the collection each time. lastSelectedDevice_ serves only to notice a
// change and is not the selection itself.
std::shared_ptr<ITVKPrinter> TVKSelectPrinterViewControllerPlus::selectedDevice() const {
    return collection_ ? TVKPrinterTileObject::deviceOf(collection_->selectedObject().get()) : nullptr;
}

// Covers the whole row, including tiles the filter hides; shownDevices leaves those out. The
// Bonjour screen gets this list when there is no discovery manager.
QList<std::shared_ptr<ITVKPrinter>> TVKSelectPrinterViewControllerPlus::devices() const {
    QList<std::shared_ptr<ITVKPrinter>> list;
    if (collection_)
        for (const auto &wrapper : collection_->allObjects())
            if (auto device = TVKPrinterTileObject::deviceOf(wrapper->wrappedObject().get()))
                list << device;
    return list;
}

QList<std::shared_ptr<ITVKPrinter>> TVKSelectPrinterViewControllerPlus::shownDevices() const {
    QList<std::shared_ptr<ITVKPrinter>> list;
    if (collection_)
        for (const auto &wrapper : collection_->displayedObjects())
            if (auto device = TVKPrinterTileObject::deviceOf(wrapper->wrappedObject().get()))
                list << device;
    return list;
}

// Finds the device among the displayed tiles and selects it by its position there. With A, B and C
// shown and a device matching C, the loop stops at i = 2, selects index 2 and returns true. A
// device hidden by the filter or not yet found gives false, and callers then keep reselect_ for
// another try.
bool TVKSelectPrinterViewControllerPlus::selectDevice(const std::shared_ptr<ITVKPrinter> &device) {
    if (!collection_ || !device)
        return false;
    const auto shown = collection_->displayedObjects();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto candidate = TVKPrinterTileObject::deviceOf(shown.at(i)->wrappedObject().get());
        if (candidate && sameDevice(*candidate, *device)) {
            collection_->applyInitialSelection(quint64(i));
            return true;
        }
    }
    return false;
}

// The answer depends on the selection and on whether a decision is running, so selectionDidChange
// and decidingDidChange both emit canContinueChanged.
bool TVKSelectPrinterViewControllerPlus::canContinue() const {
    return model_.canContinueWith(selectedDevice().get());
}

// Passes on the flag as it stands now. After goOnWithDevice has led to a next screen it is true,
// so the replacement does not pick the first tile by itself.
std::shared_ptr<ITVKNavigationChildControllerFactory> TVKSelectPrinterViewControllerPlus::replacementControllerFactory() {
    return std::make_shared<SelectPrinterFactory>(context_, model_.discoveryManager(), shouldIgnoreInitialSelection_);
}

// Ignores null, a call before loadView and a device object that already has a tile. The check for
// a moved program comes last because it is more than a question: when it fails, it empties the row
// and stops the screen.
void TVKSelectPrinterViewControllerPlus::addDevice(const std::shared_ptr<ITVKPrinter> &device) {
    if (!device || !collection_ || tiles_.contains(device.get()) || !checkAppIsInPlace())
        return;
    auto tile = std::make_shared<TVKPrinterTileObject>(device);
    // The key is the address of the device object, so removeDevice needs the same object that was
    // added, not merely an equal device.
    tiles_.insert(device.get(), tile);
    collection_->addObject(tile);
}

void TVKSelectPrinterViewControllerPlus::removeDevice(const std::shared_ptr<ITVKPrinter> &device) {
    if (!device || !collection_)
        return;
    // take() removes the entry and yields null when there is none, so losing a device that never
    // had a tile does nothing.
    if (auto tile = tiles_.take(device.get()))
        collection_->removeObject(tile);
}

// Applies one test to the map and then to the collection so that both lose the same tiles. An
// entry left in the map would keep addDevice from ever showing that device again.
void TVKSelectPrinterViewControllerPlus::removeDevicesPassing(const std::function<bool(const ITVKPrinter &)> &test) {
    if (!collection_)
        return;
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        // erase() returns the next entry, so the iterator moves on only in the other branch;
        // advancing in both would skip entries.
        if (it.value()->device() && test(*it.value()->device()))
            it = tiles_.erase(it);
        else
            ++it;
    }
    collection_->removeObjectsPassingTest([&test](const QObject &object) {
        const auto device = TVKPrinterTileObject::deviceOf(&object);
        return device && test(*device);
    });
}

// Fills the row with what is known so far and starts listening for the rest. Called before
// loadView, it only leaves a note for loadView to call it again.
void TVKSelectPrinterViewControllerPlus::setupInitiallyDiscoveredDevices() {
    if (!collection_) {
        shouldSetupInitiallyDiscoveredDevices_ = true;
        return;
    }
    shouldSetupInitiallyDiscoveredDevices_ = false;
    // Returns the devices already found; later ones arrive through the deviceFound signal and
    // addDevice.
    const QList<std::shared_ptr<ITVKPrinter>> found = model_.beginListening();
    // The session's device (a relaunch, or Back from the screens the user went on to with it) is
    // chosen again, also when it is found later; otherwise the first tile, unless this screen
    // stands for one that went on (it then chooses no device by itself).
    const std::shared_ptr<ITVKPrinter> previous = reselect_;
    if (!found.isEmpty() && checkAppIsInPlace()) {
        QList<std::shared_ptr<QObject>> objects;
        for (const auto &device : found) {
            // Keeps a device that already has a tile from getting a second one, as addDevice does
            // for single devices.
            if (tiles_.contains(device.get()))
                continue;
            auto tile = std::make_shared<TVKPrinterTileObject>(device);
            tiles_.insert(device.get(), tile);
            objects << tile;
        }
        collection_->addObjects(objects, false);
        // Three cases: with a previous device only that one is tried, and if it is missing nothing
        // is selected; with none and the flag off, tile 0 is selected; with none and the flag on,
        // the row stays without a selection.
        if (previous || !shouldIgnoreInitialSelection_) {
            // The device is captured by value, so the timer works with the one this fill started
            // with. The row may be gone when it runs, so it is tested again.
            QTimer::singleShot(0, this, [this, previous] {
                if (!collection_)
                    return;
                if (previous) {
                    // On failure reselect_ is kept, and
                    // collectionViewControllerDidChangeVisibleObjects tries again when the row
                    // changes.
                    if (selectDevice(previous))
                        reselect_.reset();
                } else {
                    collection_->applyInitialSelection(0);
                }
            });
        }
    }
    // The flag holds for one fill only, even one that found nothing. goOnWithDevice sets it again
    // when the user moves on.
    shouldIgnoreInitialSelection_ = false;
    firstFillMade_ = true;
}

void TVKSelectPrinterViewControllerPlus::selectionDidChange() {
    // Only a real change reaches the session: a row that reports its empty selection again (a
    // reload before the first fill) leaves a restored device in place.
    const std::shared_ptr<ITVKPrinter> device = selectedDevice();
    if (device != lastSelectedDevice_) {
        lastSelectedDevice_ = device;
        context_.session().setSelectedDevice(device);
    }
    // Sent even when the device is the same as before; only the session is spared the repeat.
    emit canContinueChanged();
}

void TVKSelectPrinterViewControllerPlus::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    if (collection_) {
        // Drops a connection left from an earlier appearance, since a second one would run
        // selectionDidChange twice for each change. The new one is made before the reload so that
        // a selection changed by it is noticed.
        disconnect(selectionConnection_);
        selectionConnection_ = connect(collection_.get(), &TVKCollectionViewController::selectionIndexChanged, this,
                                       &TVKSelectPrinterViewControllerPlus::selectionDidChange);
        collection_->reload();
    }
    // An address search goes on only if the model is still in that state; otherwise anything left
    // of it is stopped.
    if (model_.state() == TVKSelectPrinterModel::AddressSearch)
        model_.startAddressSearch();
    else
        model_.stopAddressSearch();
    model_.updateDiscoveryProgress();
    model_.startNotFoundTimer();
    model_.shutDownCurrentSetupManager();
    if (const auto &manager = model_.discoveryManager()) {
        manager->requestAllActivitiesStart();
        // The first fill waits for the first Wi-Fi scan result, at most 3 seconds.
        QPointer<TVKSelectPrinterViewControllerPlus> self(this);
        // The manager is shared and may outlive this screen, so the block holds a guarded pointer
        // and does nothing once the screen is gone.
        manager->setWirelessNetworksUpdateBlock(
            [self] {
                if (self)
                    self->setupInitiallyDiscoveredDevices();
            },
            3.0);
    } else {
        // Without a manager there is no scan to wait for, so the row is filled at once.
        setupInitiallyDiscoveredDevices();
    }
}

void TVKSelectPrinterViewControllerPlus::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    if (searchField_)
        searchField_->setEnabled(true);
}

void TVKSelectPrinterViewControllerPlus::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    // A decision still waiting for the device (Back meanwhile) ends here: nothing it would
    // have led to follows the user to another screen.
    if (model_.isDeciding())
        model_.cancelDecision();
    // The troubleshooting window speaks of this screen only.
    context_.windowServices().closeInfoWindow(QStringLiteral("Select a Printer - Troubleshoot"));
    // Has to come before viewDidDisappear empties the row. Still connected, the vanishing
    // selection would be passed on as null and the session would lose the device the next screens
    // work with.
    disconnect(selectionConnection_);
    if (collection_)
        collection_->hideAdditionalViews();
    // Drops a fill still waiting for the view, so that a later loadView does not start listening
    // for a screen that has already left.
    shouldSetupInitiallyDiscoveredDevices_ = false;
    stopAllActivities();
    // Withdraws the block before listening stops, because the block would call
    // setupInitiallyDiscoveredDevices and begin listening again.
    if (const auto &manager = model_.discoveryManager())
        manager->resetWirelessNetworksUpdateBlock(false);
    model_.stopListening();
    if (searchField_)
        searchField_->setEnabled(false);
    // The next screen looks for the device's queues in a fresh list of the print server's.
    context_.models().clearQueueList();
}

void TVKSelectPrinterViewControllerPlus::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    model_.stopAddressSearch();
    if (collection_)
        collection_->cancelAndRemoveAllObjects();
    // Cleared together with the collection. Entries left here would make the next fill take their
    // devices for already shown and skip them.
    tiles_.clear();
    model_.clearFoundPrinters();
    if (searchBar_) {
        // Puts the bar away without a fade, as the screen is no longer on view; the next
        // appearance starts with the search closed.
        model_.setSearchVisible(false);
        searchBar_->hide();
    }
}

// Shared by leaving the screen, ending the program and finding the program moved. It ends the
// timers, the alert and the menu but not the listening or the address search, which callers stop
// themselves where needed.
void TVKSelectPrinterViewControllerPlus::stopAllActivities() {
    model_.cancelNotFoundTimer();
    closeNotFoundAlert();
    model_.stopSearchTimer();
    closeSearchMenu();
}

void TVKSelectPrinterViewControllerPlus::prepareForAppTermination() {
    TVKNavigationChildController::prepareForAppTermination();
    stopAllActivities();
}

// Back from this screen gives up the choice, so a selection screen made afterwards finds no device
// to choose again. Back from a later screen does not pass here and leaves the session's device in
// place.
bool TVKSelectPrinterViewControllerPlus::handleBackButtonPressed(QObject *sender) {
    context_.session().setSelectedDevice(nullptr);
    return TVKNavigationChildController::handleBackButtonPressed(sender);
}

// Makes the screen for a destination but does not push it. Null means there is nothing to go on
// to, and goOnWithDevice then abandons the setup manager.
TVKNavigationChildControllerPtr
TVKSelectPrinterViewControllerPlus::screenForOutcome(const TVKDeviceFlowDecision::Outcome &outcome,
                                                     const std::shared_ptr<ITVKPrinter> &device) {
    switch (outcome.destination) {
    case TVKFlowDestination::EnableBonjour: {
        // A device the Bonjour setup does not accept gives no screen, which the user sees as the
        // unavailable-step alert.
        if (!TVKEnableBonjourModel::acceptsDevice(device))
            return nullptr;
        const auto &manager = model_.discoveryManager();
        // Prefers the manager's full list of devices; without a manager the tiles of this row
        // stand in for it.
        return TVKNavigationChildController::make<TVKEnableBonjourViewController>(
            context_, manager ? manager->discoveredDevices() : devices(), device);
    }
    case TVKFlowDestination::WebSetup:
        // The web setup's first screen goes on with the setup session's manager.
        return context_.makeFirstScreen(TVKScreenFamily::WebSetup);
    // Should the context give no screen for the family, the null takes the same path as a refused
    // device.
    case TVKFlowDestination::Software:
        return context_.makeFirstScreen(TVKScreenFamily::Software);
    case TVKFlowDestination::ConnectScreen:
        // The device gets its queue and test page, then the finish screen with setup complete.
        return TVKNavigationChildController::make<TVKConnectToDeviceController>(
            context_, device,
            TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(context_, device, true));
    case TVKFlowDestination::ScanTest: {
        // A shared queue that only scans: the scan test, with no web-setup manager, then the
        // finish screen with the setup complete.
        TVKNavigationChildControllerPtr finish = TVKFinishConfigurationViewController::
            finishConfigurationViewControllerWithPrinter(context_, device, true, false, false, {});
        return TVKNavigationChildController::make<TVKScanTestPageController>(context_, device, std::move(finish));
    }
    case TVKFlowDestination::WiFiConfiguration:
        // A device in Wi-Fi setup mode joins the user's network; no block runs at its shutdown.
        return TVKNavigationChildController::make<TVKPrinterConfigurationViewControllerPlus>(context_, device);
    case TVKFlowDestination::WirelessSetupProposal:
        return TVKNavigationChildController::make<TVKWirelessSetupProposalViewController>(context_, device);
    default:
        // None: no device, no screen.
        return nullptr;
    }
}

// Restoring differs from the user's own Continue in goOnWithDevice: a dead end is only logged, the
// choice is not tracked, and the push gets false instead of true.
void TVKSelectPrinterViewControllerPlus::resumeFurtherDeviceSetup(
    const std::shared_ptr<ITVKPrinter> &device) {
    goOnWithDevice(device, true);
}

// Continue, Return on a tile and a double click all end here, with whatever is selected at that
// moment.
void TVKSelectPrinterViewControllerPlus::displayNextController() {
    goOnWithDevice(selectedDevice(), false);
}

void TVKSelectPrinterViewControllerPlus::decidingDidChange() {
    // While the decision waits for the device, the spinner shows and Continue is off; the panel
    // takes its own look again afterwards.
    if (model_.isDeciding()) {
        if (mainProgressIndicator_) {
            // Set directly because applyPanel returns early while a decision is running.
            searchStateView_->show();
            mainProgressIndicator_->setState(1);
            mainProgressIndicator_->show();
        }
    } else {
        // Neither 0 nor 1, so applyPanel sees a change whatever the panel says. If the panel was
        // idle before (0) and is idle again, 0 against 0 would skip the update and leave the
        // spinner turning.
        progressState_ = -1; // the indicator's look is the panel's again
        applyPanel();
    }
    emit canContinueChanged();
}

// Hands the device to the model and goes on only when the outcome arrives, which may be later. The
// callback keeps the device itself, so a selection changed meanwhile does not alter which device
// the next screen gets.
void TVKSelectPrinterViewControllerPlus::goOnWithDevice(const std::shared_ptr<ITVKPrinter> &device,
                                                        bool restoring) {
    // The model is this screen's: with the screen released, the outcome never comes.
    model_.makeDecisionForFurtherDeviceSetup(
        device, [this, device, restoring](const TVKDeviceFlowDecision::Outcome &outcome) {
            TVKNavigationChildControllerPtr next = screenForOutcome(outcome, device);
            if (!next) {
                // Nobody goes on with a manager handed out for a screen that could not be made. A
                // restored stage stays quietly on the selection.
                model_.abandonSetupManager();
                if (restoring)
                    TVKLog(LogLevel::Info, "[TVKSelectPrinterViewControllerPlus] - The restored stage stays on the device selection");
                // None is no step that could be missing, so it brings no alert; a restored stage
                // brings none either, since the user has not just asked for anything.
                if (!restoring && outcome.destination != TVKFlowDestination::None)
                    presentUnavailableStepAlert(outcome.destination);
                return;
            }
            model_.leaveForNextScreen();
            // Set before the push so that this screen, or a replacement made for it, does not
            // choose the first tile by itself on return.
            shouldIgnoreInitialSelection_ = true;
            if (restoring)
                TVKLog(LogLevel::Info, "[TVKSelectPrinterViewControllerPlus] - The restored stage goes on to %@",
                       QString::fromLatin1(next->metaObject()->className()).section(QStringLiteral("::"), -1));
            else
                model_.trackDeviceSelection(device);
            if (navigationController())
                navigationController()->pushChildController(next, !restoring);
        });
}

// An alert still held in unavailableStepAlert_ keeps a second one from opening on top. In the text
// the first %@ takes the name of the step and the second the name of the application.
void TVKSelectPrinterViewControllerPlus::presentUnavailableStepAlert(TVKFlowDestination destination) {
    if (unavailableStepAlert_ || !view())
        return;
    TVKAlert *alert = presentAlert(
        view()->window(),
        TVKAlertContent{
            localized(QStringLiteral("This step is not available yet.")),
            localized(QStringLiteral("For this device the setup goes on with %@, which this version of %@ "
                                     "cannot show yet."),
                      destinationName(destination), QCoreApplication::applicationName()),
            {localized(QStringLiteral("OK"))}});
    if (alert)
        alert->setObjectName(QStringLiteral("UnavailableStepAlert"));
    // Stored even when null, so if no alert could be presented the next attempt is not blocked.
    unavailableStepAlert_ = alert;
}

// Copies the model's panel into the widgets. It keeps out while a decision runs, because the
// spinner then belongs to decidingDidChange, and before loadView, when there are no widgets.
void TVKSelectPrinterViewControllerPlus::applyPanel() {
    if (!searchStateView_ || model_.isDeciding())
        return;
    const TVKSelectPrinterModel::Panel panel = model_.currentPanel();
    searchProgressLabel_->setVisible(panel.progressShown);
    searchProgressLabel_->setText(panel.progress);
    searchResultsTitleLabel_->setVisible(panel.titleShown);
    searchResultsTitleLabel_->setText(panel.title);
    searchResultsDescriptionLabel_->setVisible(panel.titleShown);
    searchResultsDescriptionLabel_->setText(panel.description);
    searchStateView_->setVisible(panel.visible());
    const int state = panel.busy ? 1 : 0;
    // Touches the indicator only when busy turns on or off, so new progress texts during a search
    // leave the running spinner alone.
    if (state != progressState_) {
        progressState_ = state;
        mainProgressIndicator_->setState(unsigned(state));
        mainProgressIndicator_->setVisible(panel.busy);
    }
}

// Fades the bar in or out and then runs done. Until the end searchBarAnimating_ makes showSearch
// and hideSearch return at once, so two fades never run against each other.
void TVKSelectPrinterViewControllerPlus::fadeSearchBar(bool in, std::function<void()> done) {
    searchBarAnimating_ = true;
    auto *effect = new QGraphicsOpacityEffect(searchBar_);
    effect->setOpacity(in ? 0.0 : 1.0);
    searchBar_->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(SearchBarFadeMs);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    animation->setEasingCurve(in ? QEasingCurve::InQuad : QEasingCurve::OutQuad);
    QPointer<TVKSelectPrinterViewControllerPlus> self(this);
    connect(animation, &QAbstractAnimation::finished, this, [self, done = std::move(done)] {
        if (!self)
            return;
        // Cleared before done runs, so that done finds the fade already over.
        self->searchBarAnimating_ = false;
        // The widget owns its effect, so setting null also deletes it, and the bar is drawn
        // without it from then on.
        if (self->searchBar_)
            self->searchBar_->setGraphicsEffect(nullptr);
        done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// With the bar already open this only moves the focus into the field; otherwise it opens the bar
// and keeps the field off during the fade.
void TVKSelectPrinterViewControllerPlus::showSearch() {
    if (!searchBar_ || searchBarAnimating_ || !checkAppIsInPlace())
        return;
    if (model_.isSearchVisible()) {
        searchField_->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    model_.setSearchVisible(true);
    model_.updateDiscoveryProgress();
    searchButton_->setToolTip(QString());
    searchField_->setEnabled(false);
    searchBar_->show();
    fadeSearchBar(true, [this] {
        // Comes before setFocus because a disabled widget cannot take the keyboard focus.
        searchField_->setEnabled(true);
        searchField_->setFocus(Qt::ShortcutFocusReason);
    });
}

void TVKSelectPrinterViewControllerPlus::hideSearch() {
    if (!searchBar_ || searchBarAnimating_ || !model_.isSearchVisible())
        return;
    // If there was text, this sends the empty pattern to the model through textChanged before the
    // fade even starts.
    searchField_->clear();
    searchField_->setEnabled(false);
    searchButton_->setToolTip(model_.placeHolderText());
    fadeSearchBar(false, [this] {
        model_.setSearchPattern(QString());
        // The search counts as visible until the fade has ended, so the model's progress is
        // updated only after this change.
        model_.setSearchVisible(false);
        model_.updateDiscoveryProgress();
        searchBar_->hide();
        if (collection_)
            collection_->makeFirstResponder();
    });
}

// Asks whether the program is still where it was started and, if not, shuts the screen down.
// Callers must return on false, as the row and the tile map are empty by then. Without a
// navigation controller there is nothing to ask, and the answer is true.
bool TVKSelectPrinterViewControllerPlus::checkAppIsInPlace() {
    TVKNavigationController *navigation = navigationController();
    // The navigation controller tells the user (its application-moved alert).
    if (!navigation || navigation->checkNavigationAvailability())
        return true;
    // Nothing works from a moved program: the screen stops.
    stopAllActivities();
    model_.stopAddressSearch();
    if (searchBar_) {
        model_.setSearchVisible(false);
        searchBar_->hide();
    }
    if (collection_)
        collection_->cancelAndRemoveAllObjects();
    tiles_.clear();
    if (searchButton_)
        searchButton_->setEnabled(false);
    return false;
}

void TVKSelectPrinterViewControllerPlus::showPrinterSelectionInfo() {
    if (!checkAppIsInPlace())
        return;
    // The second text is not localized, and viewWillDisappear closes the window by the same text,
    // so the two have to be changed together.
    context_.windowServices().displayInfoWindowWithTitle(localized(QStringLiteral("Connect")),
                                                         QStringLiteral("Select a Printer - Troubleshoot"),
                                                         searchInfoButton_);
}

// The menu counts as open while it has rows; closeSearchMenu resets them to no value, and an empty
// list counts as closed too.
bool TVKSelectPrinterViewControllerPlus::isSearchMenuOpen() const {
    return menuView_ && menuView_->viewItems().has_value() && !menuView_->viewItems()->isEmpty();
}

// Opens the suggestions below the search field with the first row highlighted. The rows keep the
// order of the items, which menuViewDidSelectItemAtIndex relies on when it goes by index.
void TVKSelectPrinterViewControllerPlus::showSearchMenu(const QStringList &items) {
    if (!menuView_ || !searchField_ || items.isEmpty())
        return;
    if (collection_)
        collection_->hideAdditionalViews();
    TVKMenuItemList views;
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto item = TVKMenuItemView::itemView();
        item->setText(items.at(i));
        item->setHighlighted(i == 0);
        views << item;
    }
    menuView_->setViewItems(views);
    menuView_->setDelegate(this);
    QWidget *window = menuWindowController_->window(searchField_->window());
    if (!window)
        return;
    const QPoint origin = searchField_->mapToGlobal(QPoint(0, searchField_->height()));
    window->adjustSize();
    // At least 200 wide and otherwise as wide as the field: a field of 150 gives 200, one of 320
    // gives 320. The height comes from the rows.
    window->resize(std::max(200, searchField_->width()), window->sizeHint().height());
    // The origin is the field's lower left corner on the screen. For a field at (100, 50) with
    // height 24 it is (100, 74), which puts the window at (130, 78).
    window->move(origin + QPoint(30, 4));
    window->show();
    window->raise();
}

// May be called at any time, also with no menu open or from the destructor. Clearing the delegate
// keeps a closed menu from reporting a choice.
void TVKSelectPrinterViewControllerPlus::closeSearchMenu() {
    if (!menuView_)
        return;
    menuView_->setViewItems(std::nullopt);
    menuView_->setDelegate(nullptr);
    if (menuWindowController_)
        if (QWidget *window = menuWindowController_->window())
            window->hide();
}

void TVKSelectPrinterViewControllerPlus::menuViewDidSelectItemAtIndex(TVKMenuView *, quint64 index) {
    closeSearchMenu();
    // Index 1 is the second row and starts the search by address; any other row just closes the
    // menu.
    if (index == 1)
        model_.setState(TVKSelectPrinterModel::AddressSearch);
}

// One alert at a time: while printerNotFoundAlert_ is set, another request is ignored.
// stopAllActivities closes it when the screen leaves.
void TVKSelectPrinterViewControllerPlus::presentNotFoundAlert() {
    if (printerNotFoundAlert_ || !view())
        return;
    // The address typed by the user is in the texts: shown as plain text.
    TVKAlert *alert = presentAlert(view()->window(), TVKAlertContent{model_.notFoundAlertMessage(),
                                                                     model_.notFoundAlertInformativeText(),
                                                                     {localized(QStringLiteral("OK"))}});
    if (alert)
        alert->setObjectName(QStringLiteral("PrinterNotFoundAlert"));
    printerNotFoundAlert_ = alert;
}

void TVKSelectPrinterViewControllerPlus::closeNotFoundAlert() {
    if (printerNotFoundAlert_ && view())
        printerNotFoundAlert_->com_qz_tarvik_closeSheetInWindow(view()->window());
}

// The collection asks for one item per tile object. The screen keeps no pointer to it.
TVKCollectionViewItem *
TVKSelectPrinterViewControllerPlus::collectionViewControllerViewItemForObject(TVKCollectionViewController *,
                                                                              const TVKCollectionWrapperPtr &object) {
    return new TVKPrinterCollectionViewItem(object);
}

void TVKSelectPrinterViewControllerPlus::collectionViewControllerDidSelectObject(TVKCollectionViewController *) {
    // Return or Enter on a tile is Continue.
    if (isVisible())
        displayNextController();
}

void TVKSelectPrinterViewControllerPlus::collectionViewControllerDidChangeVisibleObjects(TVKCollectionViewController *) {
    // Chooses the session's device when it turns up after the first fill. It acts only while
    // nothing is selected, so a tile the user has picked meanwhile is not replaced, and clearing
    // reselect_ on success makes this happen once.
    if (reselect_ && collection_ && collection_->selectionIndex() == TVKNotFoundIndex && selectDevice(reselect_))
        reselect_.reset();
    // The progress depends on how many tiles there are, so it is worked out again whenever the
    // shown ones change.
    model_.updateDiscoveryProgress();
}

void TVKSelectPrinterViewControllerPlus::collectionViewControllerDidHandleDoubleClick(TVKCollectionViewController *) {
    // A double click on a tile is Continue.
    displayNextController();
}

} // namespace pravon
