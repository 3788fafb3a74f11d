/*
 * Builds the form's widgets into itself and hands out its two image labels for the owner to fill.
 */
#include "controls/TVKWiFiNetworkAccessoryView.h"

#include "ui_WiFiNetworkAccessoryView.h"

namespace pravon {

TVKWiFiNetworkAccessoryView::TVKWiFiNetworkAccessoryView(QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::WiFiNetworkAccessoryView>()) {
    ui_->setupUi(this);
}

// Defined here because unique_ptr needs the complete form class to delete it.
TVKWiFiNetworkAccessoryView::~TVKWiFiNetworkAccessoryView() = default;

QLabel *TVKWiFiNetworkAccessoryView::lockedImageView() const {
    return ui_->lockedImageView;
}

QLabel *TVKWiFiNetworkAccessoryView::signalStrengthImageView() const {
    return ui_->signalStrengthImageView;
}

} // namespace pravon
