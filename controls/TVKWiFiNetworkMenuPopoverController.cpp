/*
 * Builds the rows of the Wi-Fi menu and carries the user's choice back to a delegate.
 * displayNetworks replaces the whole row list, so it first reads the checked item and the
 * highlighted row from the old list and then applies them to the new one. A choice comes back
 * through menuViewDidSelectItemAtIndex, which reads the network from the row's represented object.
 * The popover callbacks govern the lifetime: popoverWillClose sets the flag that turns the display
 * calls into no-ops, and popoverDidClose detaches from the popover and empties the menu.
 */
#include "controls/TVKWiFiNetworkMenuPopoverController.h"

#include "controls/TVKMenuItemSeparatorView.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKPopover.h"
#include "controls/TVKPopoverBackgroundView.h"
#include "controls/TVKStatusMenuItemView.h"
#include "controls/TVKWiFiNetworkMenuItemView.h"
#include "controls/TVKWiFiNetworkMenuPopoverControllerDelegate.h"
#include "platform/foundation/Bundle.h"

#include <QHBoxLayout>
#include <algorithm>

namespace pravon {

namespace {

// The number is put in by text replacement, so a translation has to keep the literal %d for the
// count to appear.
QString networksFoundTextFor(quint64 count) {
    QString text = Bundle::mainBundle().localizedString(QStringLiteral("%d Networks Found"));
    return text.replace(QLatin1String("%d"), QString::number(count));
}

// Two networks with undefined security count as equal whatever isEncrypted() says, as that answer
// is compared for defined models alone.
bool sameSecurity(const ITVKWirelessNetwork &a, const ITVKWirelessNetwork &b) {
    return a.isSecurityModelDefined() == b.isSecurityModelDefined() &&
           (!a.isSecurityModelDefined() || a.isEncrypted() == b.isEncrypted());
}

} // namespace

// Searches for the same object first and falls back on name, security and place. Say a locked Cafe
// was checked at place 1 and the new list is locked Cafe, open Cafe: index 0 is alike but at place
// 0, index 1 has the place but not the security, so the result is 0. With two locked ones, index 1
// matches both and is returned at once.
qsizetype TVKWiFiNetworkMenuPopoverController::checkedNetworkIndex(const QList<TVKChooserNetworkPtr> &networks,
                                                                   const TVKChooserNetworkPtr &remembered,
                                                                   const QString &name, qsizetype place) {
    if (remembered)
        for (qsizetype i = 0; i < networks.size(); ++i)
            if (networks[i] == remembered)
                return i;
    qsizetype firstOfName = -1;
    qsizetype firstAlike = -1;
    qsizetype ofName = 0; // place among the networks of that name
    for (qsizetype i = 0; i < networks.size(); ++i) {
        if (!networks[i] || networks[i]->networkName() != name)
            continue;
        if (firstOfName < 0)
            firstOfName = i;
        if (remembered && sameSecurity(*networks[i], *remembered)) {
            if (ofName == place)
                return i;
            if (firstAlike < 0)
                firstAlike = i;
        }
        ++ofName;
    }
    if (firstAlike >= 0)
        return firstAlike;
    // Reached when no network of the name has the remembered security, or no network was
    // remembered; -1 if the name is gone too.
    return firstOfName;
}

TVKWiFiNetworkMenuPopoverController::TVKWiFiNetworkMenuPopoverController(TVKPopover *parentPopover)
    : parentPopover_(parentPopover), statusView_(TVKStatusMenuItemView::itemView()) {
    loadView();
    if (parentPopover_) {
        parentPopover_->setContentViewController(this, view_);
        parentPopover_->setBehavior(TVKPopover::Behavior::SemiTransient);
        // The keys reach the list from the window that opened it, which keeps the focus.
        parentPopover_->setTakesActivation(false);
        parentPopover_->setDelegate(this);
    }
}

TVKWiFiNetworkMenuPopoverController::~TVKWiFiNetworkMenuPopoverController() {
    if (parentPopover_) {
        // The popover may have been given another controller or delegate meanwhile, so each link
        // is undone only if it still points here. Otherwise the popover would keep a pointer to a
        // destroyed chooser.
        if (parentPopover_->contentViewController() == this)
            parentPopover_->takeContentViewController();
        if (parentPopover_->delegate() == this)
            parentPopover_->setDelegate(nullptr);
    }
    parentPopover_ = nullptr;
    if (menuView_) {
        // The menu view can outlive the chooser inside a window, so it must lose its pointer back
        // to it.
        menuView_->setDelegate(nullptr);
        menuView_->setViewItems(std::nullopt);
    }
    // A view still in a window belongs to it; one nobody took goes with the chooser.
    if (view_ && !view_->parent())
        delete view_.data();
}

const QColor &TVKWiFiNetworkMenuPopoverController::separatorColor() {
    static const QColor color = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f);
    return color;
}

const QColor &TVKWiFiNetworkMenuPopoverController::darkSeparatorColor() {
    static const QColor color = QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f);
    return color;
}

void TVKWiFiNetworkMenuPopoverController::loadView() {
    view_ = new TVKPopoverBackgroundView;
    menuView_ = TVKMenuView::menuView();
    menuView_->setDelegate(this);
    auto *layout = new QHBoxLayout(view_);
    layout->setContentsMargins(1, 5, 1, 2);
    menuView_->setWidthLimits(MinimumWidth, MaximumWidth);
    layout->addWidget(menuView_);
}

bool TVKWiFiNetworkMenuPopoverController::isItemHighLighted() const {
    return menuView_ && menuView_->highlightedItemIndex() != TVKNotFoundIndex;
}

void TVKWiFiNetworkMenuPopoverController::displayNetworks(const QList<TVKChooserNetworkPtr> &networks) {
    if (popoverClosed_ || !menuView_)
        return;
    // Read before setViewItems replaces the rows. This is a row number, not a network: after a
    // rescan the same row may stand for another one.
    const quint64 highlighted = menuView_->highlightedItemIndex();
    // The check mark goes to one item only: the same network object when it is listed again;
    // else (a rescan brings new objects) the network of the remembered name and security, the one
    // at the same place among the networks of that name when several match; else the first of
    // that name.
    QString selectedText;
    TVKChooserNetworkPtr selectedNetwork;
    bool rememberText = false;
    qsizetype selectedPlace = 0; // among the listed networks of its name
    if (auto *selected = dynamic_cast<TVKWiFiNetworkMenuItemView *>(menuView_->selectedView())) {
        selectedText = selected->text();
        selectedNetwork = selected->network();
        rememberText = true;
        // Counts the rows of the same name above the checked one, so the second of two Cafe rows
        // gets place 1.
        for (const auto &view : *menuView_->viewItems()) {
            auto *item = dynamic_cast<TVKWiFiNetworkMenuItemView *>(view.get());
            if (item == selected)
                break;
            if (item && item->network() && item->text() == selectedText)
                ++selectedPlace;
        }
    }
    const qsizetype checkedNetwork = rememberText ? checkedNetworkIndex(networks, selectedNetwork, selectedText, selectedPlace) : -1;

    statusView_->setText(networksFoundTextFor(quint64(networks.size())));
    statusView_->setReloading(false);

    TVKMenuItemList items{statusView_, TVKMenuItemSeparatorView::separatorWithHeight(10, separatorColor())};
    for (qsizetype i = 0; i < networks.size(); ++i) {
        const TVKChooserNetworkPtr &network = networks[i];
        if (!network)
            continue;
        auto item = TVKWiFiNetworkMenuItemView::itemView();
        item->setText(network->networkName());
        item->setSignalStrength(network->signalStrength());
        if (!network->isSecurityModelDefined())
            item->setIcon(TVKWiFiNetworkMenuItemView::HiddenNetworkIcon);
        else
            item->setIcon(network->isEncrypted() ? TVKWiFiNetworkMenuItemView::LockIcon
                                                 : TVKWiFiNetworkMenuItemView::NoIcon);
        item->setRepresentedObject(QVariant::fromValue(network));
        // The index i counts positions in networks, the numbering checkedNetworkIndex uses, so
        // skipped null entries do not shift the check mark.
        item->setSelected(i == checkedNetwork);
        items.append(item);
    }
    if (!networks.isEmpty())
        items.append(TVKMenuItemSeparatorView::separatorWithHeight(10, darkSeparatorColor()));
    auto joinOther = TVKWiFiNetworkMenuItemView::itemView();
    joinOther->setText(Bundle::mainBundle().localizedString(QStringLiteral("Join Other Network...")));
    joinOther->setSignalStrength(-1);
    joinOther->setIcon(TVKWiFiNetworkMenuItemView::NoIcon);
    // Checked again when this row was the checked one before: it has no network, so its text
    // identifies it. If a checked network has merely disappeared, the texts differ and this row
    // stays unchecked.
    joinOther->setSelected(rememberText && checkedNetwork < 0 && joinOther->text() == selectedText);
    items.append(joinOther);

    menuView_->setViewItems(items);
    // Two networks give six rows, 0 to 5: status, separator, two networks, separator, Join Other.
    // If the next list has one network there are five rows, and a highlight on row 5 is not
    // restored.
    if (highlighted != TVKNotFoundIndex && highlighted < quint64(items.size()))
        menuView_->setHighlightedItemIndex(highlighted);
    networksCount_ = quint64(networks.size());
}

void TVKWiFiNetworkMenuPopoverController::selectNetwork(const TVKChooserNetworkPtr &network) {
    if (!network || popoverClosed_ || !menuView_ || !menuView_->viewItems())
        return;
    const TVKMenuItemList &items = *menuView_->viewItems();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (auto *item = dynamic_cast<TVKWiFiNetworkMenuItemView *>(items[i].get()); item && item->network() == network) {
            menuView_->setSelectedItemIndex(quint64(i)); // the check mark moves: one item has it
            return;
        }
}

// Ending the reload restores the count from the last displayNetworks call, or 0 if there was none.
void TVKWiFiNetworkMenuPopoverController::displayReloadingStatus(bool reloading) {
    if (popoverClosed_)
        return;
    if (reloading)
        statusView_->setText(Bundle::mainBundle().localizedString(QStringLiteral("Refreshing Networks...")));
    else
        statusView_->setText(networksFoundTextFor(networksCount_));
    statusView_->setReloading(reloading);
}

void TVKWiFiNetworkMenuPopoverController::close(bool animated) {
    if (!parentPopover_)
        return;
    parentPopover_->setAnimates(animated);
    parentPopover_->close();
}

void TVKWiFiNetworkMenuPopoverController::menuViewDidSelectItemAtIndex(TVKMenuView *menuView, quint64 index) {
    const auto &items = menuView->viewItems();
    if (!items || index >= quint64(items->size()))
        return;
    auto *item = dynamic_cast<ITVKMenuViewItem *>((*items)[qsizetype(index)].get());
    if (!item)
        return;
    // An item whose represented object holds no network is reported as the wish to join a hidden
    // one.
    const auto network = item->representedObject().value<TVKChooserNetworkPtr>();
    if (!delegate_)
        return;
    if (network)
        delegate_->networksPopoverControllerDidSelectNetwork(this, network);
    else
        delegate_->networksPopoverControllerDidSelectJoiningHiddenNetwork(this);
}

void TVKWiFiNetworkMenuPopoverController::popoverWillShow(TVKPopover *popover) {
    if (delegate_)
        delegate_->networksPopoverControllerWillOpen(this);
}

void TVKWiFiNetworkMenuPopoverController::popoverWillClose(TVKPopover *popover) {
    // Set before the delegate is told, so display calls it makes in response already do nothing.
    popoverClosed_ = true;
    if (delegate_)
        delegate_->networksPopoverControllerWillClose(this);
}

void TVKWiFiNetworkMenuPopoverController::popoverDidClose(TVKPopover *popover) {
    if (delegate_)
        delegate_->networksPopoverControllerDidClose(this);
    // Cutting both links makes a later close() return early and the destructor skip its popover
    // steps.
    if (parentPopover_)
        parentPopover_->setDelegate(nullptr);
    parentPopover_ = nullptr;
    if (menuView_)
        menuView_->setViewItems(std::nullopt);
}

} // namespace pravon
