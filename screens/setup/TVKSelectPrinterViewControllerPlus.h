// The device selection screen: every device that discovery found as a tile of the control kit's
// device row, the search bar (Find) that filters the tiles or looks for a device at a typed
// address or host name through its menu, the message panel below the tiles, the not-found alert,
// and Continue (also Return, Enter or a double click on a tile), which runs the flow decision and
// pushes the screen it names. Where that screen is not built yet, an alert says so and the
// screen stays. The chosen device is the session's selected device, so that a relaunch comes back
// to it; at the first fill a device equal to the session's is selected again.
//
// Its logic is TVKSelectPrinterModel; its view comes from SelectPrinterViewPlus.ui. Covered by
// the next screen it leaves a factory that makes a fresh selection screen over the same
// discovery manager on Back.
// A web-setup manager the decision hands out is kept by the screen and handed to the setup
// session; showing the screen shuts the session's manager (of an earlier walk) down. Tiles that all fit in
// the row stand spread across it (TVKPrinterCollectionViewItem keeps each one's right-hand
// spacing). Which tiles go when a search of discovery stops, and when Continue may go on, the
// model decides.
//
// Main thread only; owns its model, view, row, tiles, search menu and alerts; shares the
// discovery manager; the context outlives it.
#pragma once

#include "controls/TVKCollectionViewControllerDelegate.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMenuViewDelegate.h"
#include "controls/TVKSortDescriptor.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/TVKDiscoveringProgressViewItem.h"
#include "screens/setup/model/TVKSelectPrinterModel.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace pravon {

class ITVKPrinter;

class TVKCollectionViewController;
class TVKDeviceDiscoveryManager;
class TVKMenuView;
class TVKMenuWindowController;
class TVKPrinterTileObject;
class TVKProgressIndicator;
class TVKScreenContext;

class TVKSelectPrinterViewControllerPlus : public TVKNavigationChildController,
                                           public TVKCollectionViewControllerDelegate,
                                           public TVKMenuViewDelegate {
    Q_OBJECT
public:
    TVKSelectPrinterViewControllerPlus(const TVKScreenContext &context,
                                       std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager,
                                       TVKSelectPrinterModel::Timing timing = TVKSelectPrinterModel::Timing());
    ~TVKSelectPrinterViewControllerPlus() override;

    const TVKScreenContext &context() const { return context_; }
    TVKSelectPrinterModel &model() { return model_; }
    const std::shared_ptr<TVKDeviceDiscoveryManager> &discoveryManager() const { return model_.discoveryManager(); }
    TVKCollectionViewController *collectionViewController() const { return collection_.get(); }
    QLineEdit *searchField() const { return searchField_; }
    QWidget *searchBar() const { return searchBar_; }
    QToolButton *searchButton() const { return searchButton_; }
    QLabel *searchProgressLabel() const { return searchProgressLabel_; }
    QLabel *searchResultsTitleLabel() const { return searchResultsTitleLabel_; }
    TVKMenuView *menuView() const { return menuView_; }
    bool isSearchMenuOpen() const;
    TVKAlert *printerNotFoundAlert() const { return printerNotFoundAlert_; }
    TVKAlert *unavailableStepAlert() const { return unavailableStepAlert_; }
    TVKProgressIndicator *mainProgressIndicator() const { return mainProgressIndicator_; }
    // The flow decision runs (Continue's wait for the device).
    bool isDeciding() const { return model_.isDeciding(); }
    bool shouldIgnoreInitialSelection() const { return shouldIgnoreInitialSelection_; }
    void setShouldIgnoreInitialSelection(bool ignore) { shouldIgnoreInitialSelection_ = ignore; }
    // The row has had its first fill with the devices found so far (at most 3 s after the screen
    // came on); a tile it chooses by itself is chosen on the turn after.
    bool hasMadeFirstFill() const { return firstFillMade_; }
    // The selected device, or null.
    // The device row's order: each key names a value of the row's tile objects ("hash" compares
    // the objects).
    static QList<TVKSortDescriptor> deviceSortDescriptors();
    // The spinner tile that says discovery is still looking, made on first request and shut
    // down when the screen goes (the row does not show it yet).
    TVKDiscoveringProgressViewItem *progressViewItem();
    std::shared_ptr<ITVKPrinter> selectedDevice() const;
    // The devices the row holds (filtered or not).
    QList<std::shared_ptr<ITVKPrinter>> devices() const;
    // The devices the row shows, in display order.
    QList<std::shared_ptr<ITVKPrinter>> shownDevices() const;
    // Selects the tile of the device (equal identity), if the row shows it.
    bool selectDevice(const std::shared_ptr<ITVKPrinter> &device);

    bool canContinue() const override;
    std::shared_ptr<ITVKNavigationChildControllerFactory> replacementControllerFactory() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void displayNextController() override;
    bool handleBackButtonPressed(QObject *sender) override;
    void prepareForAppTermination() override;
    bool canPerformFindPanelAction() const override { return true; }
    void performFindPanelAction(QObject *sender) override { showSearch(); }

    // The setup-stage restore: the decision for the device runs, and once it is in, the screen
    // it names (where one is built) is pushed above this one without animation; none leaves
    // this screen quietly as it is. A made screen takes this one's place in the discovery:
    // discovery stops, and Back's new selection screen does not select a tile by itself.
    void resumeFurtherDeviceSetup(const std::shared_ptr<ITVKPrinter> &device);
    // The screen the decision's answer leads to, where one is built.
    TVKNavigationChildControllerPtr screenForOutcome(const TVKDeviceFlowDecision::Outcome &outcome,
                                                     const std::shared_ptr<ITVKPrinter> &device);

    // The search bar fades in (its field then takes the focus) and out over SearchBarFadeMs;
    // asked again while it fades, nothing happens.
    static constexpr int SearchBarFadeMs = 250;
    void showSearch();
    void hideSearch();
    bool isSearchBarAnimating() const { return searchBarAnimating_; }
    void showPrinterSelectionInfo();
    void setupInitiallyDiscoveredDevices();

    // TVKCollectionViewControllerDelegate
    TVKCollectionViewItem *collectionViewControllerViewItemForObject(TVKCollectionViewController *controller,
                                                                     const TVKCollectionWrapperPtr &object) override;
    void collectionViewControllerDidSelectObject(TVKCollectionViewController *controller) override;
    void collectionViewControllerDidChangeVisibleObjects(TVKCollectionViewController *controller) override;
    void collectionViewControllerDidHandleDoubleClick(TVKCollectionViewController *controller) override;
    // TVKMenuViewDelegate
    void menuViewDidSelectItemAtIndex(TVKMenuView *menuView, quint64 index) override;

protected:
    QWidget *loadView() override;

private:
    void addDevice(const std::shared_ptr<ITVKPrinter> &device);
    void removeDevice(const std::shared_ptr<ITVKPrinter> &device);
    void removeDevicesPassing(const std::function<bool(const ITVKPrinter &)> &test);
    void applyPanel();
    void decidingDidChange();
    void selectionDidChange();
    void stopAllActivities();
    void fadeSearchBar(bool in, std::function<void()> done);
    // Before devices are added, the search bar or the info window shown: false (and the screen
    // stopped, the user told) when the program was moved or deleted while it runs.
    bool checkAppIsInPlace();
    void showSearchMenu(const QStringList &items);
    void closeSearchMenu();
    void presentNotFoundAlert();
    void closeNotFoundAlert();
    void presentUnavailableStepAlert(TVKFlowDestination destination);
    // Continue, from every place it is reached (the button, Return or Enter on a tile, a double
    // click, the restore): runs the decision for the device where the model's Continue rule lets
    // it (Continue off meanwhile) and goes on to its screen; `restoring`: no usage event, no
    // alert, no animation. A screen that disappears first (Back) ends the decision unheard.
    void goOnWithDevice(const std::shared_ptr<ITVKPrinter> &device, bool restoring);

    const TVKScreenContext &context_;
    TVKSelectPrinterModel model_;
    std::unique_ptr<TVKCollectionViewController> collection_;
    QHash<const ITVKPrinter *, std::shared_ptr<TVKPrinterTileObject>> tiles_;
    QLabel *descriptionText_ = nullptr;
    QLineEdit *searchField_ = nullptr;
    QWidget *searchBar_ = nullptr;
    QToolButton *searchButton_ = nullptr;
    QToolButton *searchInfoButton_ = nullptr;
    QWidget *searchStateView_ = nullptr;
    TVKProgressIndicator *mainProgressIndicator_ = nullptr;
    QLabel *searchProgressLabel_ = nullptr;
    QLabel *searchResultsTitleLabel_ = nullptr;
    QLabel *searchResultsDescriptionLabel_ = nullptr;
    QPointer<TVKMenuView> menuView_;
    std::unique_ptr<TVKMenuWindowController> menuWindowController_;
    QPointer<TVKAlert> printerNotFoundAlert_;
    QPointer<TVKAlert> unavailableStepAlert_;
    QMetaObject::Connection selectionConnection_;
    int progressState_ = 0;
    bool shouldSetupInitiallyDiscoveredDevices_ = false;
    bool shouldIgnoreInitialSelection_ = false;
    bool firstFillMade_ = false;
    bool searchBarAnimating_ = false;
    std::unique_ptr<TVKDiscoveringProgressViewItem> progressViewItem_;
    // The session's device when the screen was made (a relaunch), selected again once the row
    // shows it.
    std::shared_ptr<ITVKPrinter> reselect_;
    // The device of the last selection this screen reported to the session.
    std::shared_ptr<ITVKPrinter> lastSelectedDevice_;
};

} // namespace pravon
