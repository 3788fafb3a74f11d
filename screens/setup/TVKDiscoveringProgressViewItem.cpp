#include "screens/setup/TVKDiscoveringProgressViewItem.h"

#include "controls/TVKProgressIndicator.h"
#include "screens/setup/TVKPrinterDiscoveryProgressRepresentation.h"

#include "ui_DiscoveringProgressView.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <algorithm>
#include <cmath>

namespace pravon {

TVKDiscoveringProgressViewItem::TVKDiscoveringProgressViewItem() : TVKCollectionViewItem(new QWidget) {
    Ui::DiscoveringProgressView ui;
    ui.setupUi(view());
    progressIndicator_ = ui.progressIndicator;
    progressIndicator_->setState(0);
}

TVKDiscoveringProgressViewItem::~TVKDiscoveringProgressViewItem() {
    shutDown();
}

void TVKDiscoveringProgressViewItem::follow(TVKPrinterDiscoveryProgressRepresentation *representation) {
    shutDown();
    representation_ = representation;
    if (!representation_)
        return;
    following_ = connect(representation_, &TVKPrinterDiscoveryProgressRepresentation::changed, this,
                         &TVKDiscoveringProgressViewItem::apply);
    connect(representation_, &QObject::destroyed, this, [this] {
        disconnect(following_);
        following_ = {};
        representation_ = nullptr;
    });
    apply();
}

void TVKDiscoveringProgressViewItem::shutDown() {
    if (following_)
        disconnect(following_);
    following_ = {};
    if (representation_)
        disconnect(representation_, nullptr, this, nullptr);
    representation_ = nullptr;
}

void TVKDiscoveringProgressViewItem::apply() {
    if (!representation_)
        return;
    setWheelTurning(representation_->isWheelTurning());
    setCenterContentHorizontally(representation_->centerContentHorizontally());
}

bool TVKDiscoveringProgressViewItem::isWheelTurning() const {
    return progressIndicator_->state() == 1;
}

void TVKDiscoveringProgressViewItem::setWheelTurning(bool turning) {
    progressIndicator_->setState(turning ? 1 : 0);
}

bool TVKDiscoveringProgressViewItem::centerContentHorizontally() const {
    return std::abs(view()->layout()->contentsMargins().left() - LeftSpacing) > 1;
}

void TVKDiscoveringProgressViewItem::setCenterContentHorizontally(bool center) {
    QMargins margins = view()->layout()->contentsMargins();
    int left = LeftSpacing;
    if (center) {
        // Half of what the row's scroll view leaves beside the indicator.
        QWidget *row = view()->parentWidget();
        while (row && !qobject_cast<QAbstractScrollArea *>(row))
            row = row->parentWidget();
        const int width = row ? row->width() : view()->width();
        left = std::max(0, (width - progressIndicator_->width()) / 2);
    }
    margins.setLeft(left);
    view()->layout()->setContentsMargins(margins);
}

} // namespace pravon
