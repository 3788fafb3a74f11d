#include "controls/TVKWiFiNetworkMenuItemView.h"

#include "controls/TVKCellImages.h"
#include "controls/TVKCheckmarkAccessoryView.h"
#include "controls/TVKWiFiNetworkAccessoryView.h"
#include "controls/TVKWiFiNetworkMenuItemViewDelegate.h"

#include <QLabel>
#include <cmath>

namespace pravon {

namespace {

void showNetworkImage(QLabel *view, const QString &name) {
    if (name.isEmpty()) {
        view->clear();
        return;
    }
    view->setPixmap(QPixmap::fromImage(TVKCellImages::imageNamed(name, view->maximumSize(), view->devicePixelRatioF())));
}

} // namespace

TVKWiFiNetworkMenuItemView::TVKWiFiNetworkMenuItemView(QWidget *parent)
    : TVKMenuItemView(new TVKCheckmarkAccessoryView, new TVKWiFiNetworkAccessoryView, parent) {
    updateLook();
    updateImages();
}

std::shared_ptr<TVKWiFiNetworkMenuItemView> TVKWiFiNetworkMenuItemView::itemView() {
    return std::make_shared<TVKWiFiNetworkMenuItemView>();
}

TVKCheckmarkAccessoryView *TVKWiFiNetworkMenuItemView::checkmarkAccessory() const {
    return static_cast<TVKCheckmarkAccessoryView *>(leftAccessoryView());
}

TVKWiFiNetworkAccessoryView *TVKWiFiNetworkMenuItemView::networkAccessory() const {
    return static_cast<TVKWiFiNetworkAccessoryView *>(rightAccessoryView());
}

std::shared_ptr<const ITVKWirelessNetwork> TVKWiFiNetworkMenuItemView::network() const {
    return representedObject().value<std::shared_ptr<const ITVKWirelessNetwork>>();
}

void TVKWiFiNetworkMenuItemView::setSignalStrength(double strength) {
    signalStrength_ = strength;
    updateImages();
}

void TVKWiFiNetworkMenuItemView::setIcon(quint64 icon) {
    icon_ = icon;
    updateImages();
}

void TVKWiFiNetworkMenuItemView::setSelected(bool selected) {
    TVKMenuItemView::setSelected(selected);
    checkmarkAccessory()->setSelected(selected);
}

void TVKWiFiNetworkMenuItemView::setHighlighted(bool highlighted) {
    TVKMenuItemView::setHighlighted(highlighted);
    checkmarkAccessory()->setHighlighted(highlighted);
    updateImages();
}

QString TVKWiFiNetworkMenuItemView::secureImageName() const {
    switch (icon_) {
    case LockIcon:
        return isHighlighted() ? QStringLiteral("WiFiLockInverted") : QStringLiteral("WiFiLock");
    case HiddenNetworkIcon:
        return isHighlighted() ? QStringLiteral("HiddenNetworkInverted") : QStringLiteral("HiddenNetwork");
    default:
        return {};
    }
}

QString TVKWiFiNetworkMenuItemView::signalStrengthImageName() const {
    if (std::isnan(signalStrength_) || signalStrength_ < 0)
        return {};
    // One bar below 0.25, two from 0.25, three from 0.5, four from 0.75.
    const double bars = std::clamp(std::floor(4 * signalStrength_ + 1), 1.0, 4.0);
    QString name = QStringLiteral("wifi_signal_%1").arg(quint64(bars));
    if (isHighlighted())
        name += QStringLiteral("_inversed");
    return name;
}

void TVKWiFiNetworkMenuItemView::mouseReleaseEvent(QMouseEvent *event) {
    if (delegate_)
        delegate_->WiFiNetworkMenuItemViewDidSelect(this);
    TVKMenuItemView::mouseReleaseEvent(event);
}

void TVKWiFiNetworkMenuItemView::updateImages() {
    showNetworkImage(networkAccessory()->lockedImageView(), secureImageName());
    showNetworkImage(networkAccessory()->signalStrengthImageView(), signalStrengthImageName());
}

} // namespace pravon
