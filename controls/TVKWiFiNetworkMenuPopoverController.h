// The Wi-Fi network chooser shown in a popover under the network button: a menu of a status line
// ("%d Networks Found", or "Refreshing Networks..." with a spinner), one item per network in the
// order given, and "Join Other Network...". A refresh keeps the check mark on the item of the same
// network object, else on the item of the same name, and the highlighted row. Networks carry no
// identity beyond their objects: when a refresh brings new objects for two networks of the same
// name, the check goes to the first of them. The delegate hears which one the user chose; the chooser never
// closes the popover itself. Once the popover starts to close, the display calls do nothing.
//
// Main thread only. The popover owns the chooser (its content controller); the chooser owns its
// status line, and its view (with the menu view inside) until a window takes the view: then the
// window is its one owner and the chooser only watches it. The delegate is not owned.
#pragma once

#include "controls/TVKMenuView.h"
#include "controls/TVKMenuViewDelegate.h"
#include "controls/TVKPopover.h"
#include "controls/TVKPopoverDelegate.h"
#include "netconfig/wifi/ITVKWirelessNetwork.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace pravon {

class TVKStatusMenuItemView;
class TVKWiFiNetworkMenuPopoverControllerDelegate;

using TVKChooserNetworkPtr = std::shared_ptr<const ITVKWirelessNetwork>;

class TVKWiFiNetworkMenuPopoverController : public QObject,
                                            public TVKMenuViewDelegate,
                                            public TVKPopoverDelegate {
    Q_OBJECT
public:
    // Becomes the popover's content controller and delegate; the popover becomes semi-transient.
    explicit TVKWiFiNetworkMenuPopoverController(TVKPopover *parentPopover);
    ~TVKWiFiNetworkMenuPopoverController() override;

    TVKWiFiNetworkMenuPopoverControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKWiFiNetworkMenuPopoverControllerDelegate *delegate) { delegate_ = delegate; }

    // Rebuilds the list from the networks, in the order given.
    void displayNetworks(const QList<TVKChooserNetworkPtr> &networks);
    // Checks the first item that stands for this very network; others keep their state.
    void selectNetwork(const TVKChooserNetworkPtr &network);
    void displayReloadingStatus(bool reloading);
    void close(bool animated);

    QWidget *view() const { return view_; }
    TVKMenuView *menuView() const { return menuView_; }
    TVKPopover *parentPopover() const { return parentPopover_; }
    TVKStatusMenuItemView *statusView() const { return statusView_.get(); }
    quint64 networksCount() const { return networksCount_; }
    bool isPopoverClosed() const { return popoverClosed_; }
    bool isItemHighLighted() const;

    static const QColor &separatorColor();
    static const QColor &darkSeparatorColor();
    static constexpr int MinimumWidth = 250;
    static constexpr int MaximumWidth = 400;

    void menuViewDidSelectItemAtIndex(TVKMenuView *menuView, quint64 index) override;
    void popoverWillShow(TVKPopover *popover) override;
    void popoverWillClose(TVKPopover *popover) override;
    void popoverDidClose(TVKPopover *popover) override;

private:
    // The network of `networks` that takes the check mark remembered for `remembered` (the checked
    // item's network, may be null), listed as `name` at `place` among the networks of that name:
    // -1 for none.
    static qsizetype checkedNetworkIndex(const QList<TVKChooserNetworkPtr> &networks,
                                         const TVKChooserNetworkPtr &remembered, const QString &name,
                                         qsizetype place);
    void loadView();
    QString networksFoundText() const;

    QPointer<TVKPopover> parentPopover_;
    TVKWiFiNetworkMenuPopoverControllerDelegate *delegate_ = nullptr;
    std::shared_ptr<TVKStatusMenuItemView> statusView_;
    QPointer<QWidget> view_;
    QPointer<TVKMenuView> menuView_;
    quint64 networksCount_ = 0;
    bool popoverClosed_ = false;
};

} // namespace pravon
