// One network of the Wi-Fi chooser (or its "Join Other Network..." line): a selectable menu item
// with a check mark on the left while selected, and on the right a lock (encrypted) or a
// hidden-network sign (security unknown) and a one-to-four-bar signal image; the images have
// light variants while the item is highlighted. The represented object is the network, or an
// empty value for "Join Other Network...". Main thread only; owns its accessories; the delegate is
// not owned.
#pragma once

#include "controls/TVKMenuItemView.h"
#include "netconfig/wifi/ITVKWirelessNetwork.h"

#include <QMetaType>

Q_DECLARE_METATYPE(std::shared_ptr<const pravon::ITVKWirelessNetwork>)

namespace pravon {

class TVKCheckmarkAccessoryView;
class TVKWiFiNetworkAccessoryView;
class TVKWiFiNetworkMenuItemViewDelegate;

class TVKWiFiNetworkMenuItemView : public TVKMenuItemView {
    Q_OBJECT
public:
    enum Icon : quint64 { NoIcon = 0, LockIcon = 1, HiddenNetworkIcon = 2 };

    explicit TVKWiFiNetworkMenuItemView(QWidget *parent = nullptr);
    static std::shared_ptr<TVKWiFiNetworkMenuItemView> itemView();

    double signalStrength() const { return signalStrength_; }
    // 0 to 1; negative (or not a number) shows no signal image.
    void setSignalStrength(double strength);
    quint64 icon() const { return icon_; }
    void setIcon(quint64 icon);
    quint64 index() const { return index_; }
    void setIndex(quint64 index) { index_ = index; }
    TVKWiFiNetworkMenuItemViewDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKWiFiNetworkMenuItemViewDelegate *delegate) { delegate_ = delegate; }
    // The network this item stands for (null for "Join Other Network...").
    std::shared_ptr<const ITVKWirelessNetwork> network() const;

    // The bars of the signal image, 1 to 4; 0 without a signal image.
    int signalBars() const;
    // The image names for the present state (empty: no image).
    QString secureImageName() const;
    QString signalStrengthImageName() const;

    TVKCheckmarkAccessoryView *checkmarkAccessory() const;
    TVKWiFiNetworkAccessoryView *networkAccessory() const;

    bool isSelectable() const override { return true; }
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateImages();

    TVKWiFiNetworkMenuItemViewDelegate *delegate_ = nullptr;
    double signalStrength_ = -1;
    quint64 icon_ = NoIcon;
    quint64 index_ = 0;
};

} // namespace pravon
