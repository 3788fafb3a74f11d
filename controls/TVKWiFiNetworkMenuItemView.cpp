/*
 * Turns a network's signal strength and icon, plus the highlighted state, into the images on the
 * right of a menu row. The setters for these three call updateImages, which asks the two name
 * methods for image names and puts the pictures into the accessory's labels. Selection changes the
 * check mark and does not refresh those images. A mouse release is reported to the delegate.
 */
#include "controls/TVKWiFiNetworkMenuItemView.h"

#include "controls/TVKCellImages.h"
#include "controls/TVKCheckmarkAccessoryView.h"
#include "controls/TVKWiFiNetworkAccessoryView.h"
#include "controls/TVKWiFiNetworkMenuItemViewDelegate.h"

#include <QLabel>
#include <cmath>

namespace pravon {

namespace {

// An empty name clears the label, so a picture from an earlier state does not linger.
void showNetworkImage(QLabel *view, const QString &name) {
    if (name.isEmpty()) {
        view->clear();
        return;
    }
    view->setPixmap(QPixmap::fromImage(TVKCellImages::imageNamed(name, view->maximumSize(), view->devicePixelRatioF())));
}

} // namespace

// The accessory types passed to the base here are what the static casts in checkmarkAccessory()
// and networkAccessory() rely on; change them together.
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
    // A variant that holds no such pointer yields null.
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

int TVKWiFiNetworkMenuItemView::signalBars() const {
    // NaN needs its own test, since it is not below 0 and would reach the integer conversion. For
    // 0.6 the formula gives floor(3.4) = 3 bars; for 1.0 it gives 5, clamped to 4.
    if (std::isnan(signalStrength_) || signalStrength_ < 0)
        return 0;
    // One bar below 0.25, two from 0.25, three from 0.5, four from 0.75.
    return int(std::clamp(std::floor(4 * signalStrength_ + 1), 1.0, 4.0));
}

QString TVKWiFiNetworkMenuItemView::signalStrengthImageName() const {
    const int bars = signalBars();
    if (bars == 0)
        return {};
    QString name = QStringLiteral("wifi_signal_%1").arg(bars);
    if (isHighlighted())
        name += QStringLiteral("_inversed");
    return name;
}

void TVKWiFiNetworkMenuItemView::mouseReleaseEvent(QMouseEvent *event) {
    // The delegate is called before the base class handles the release, so the item must survive
    // that call.
    if (delegate_)
        delegate_->WiFiNetworkMenuItemViewDidSelect(this);
    TVKMenuItemView::mouseReleaseEvent(event);
}

void TVKWiFiNetworkMenuItemView::updateImages() {
    showNetworkImage(networkAccessory()->lockedImageView(), secureImageName());
    showNetworkImage(networkAccessory()->signalStrengthImageView(), signalStrengthImageName());
}

} // namespace pravon
