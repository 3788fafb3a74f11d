// The spinner tile that says discovery is still looking: a progress indicator that turns while
// its represented TVKPrinterDiscoveryProgressRepresentation says so, at the left of the tile or
// centred in the row. It is never selected. Built from the interface file
// "DiscoveringProgressView". shutDown() stops following the representation (the screen that
// made the tile calls it when it goes). Main thread only; owns its view.
#pragma once

#include "controls/ITVKCollectionViewItem.h"
#include "controls/TVKCollectionViewItem.h"

#include <QMetaObject>

namespace pravon {

class TVKPrinterDiscoveryProgressRepresentation;
class TVKProgressIndicator;

class TVKDiscoveringProgressViewItem : public TVKCollectionViewItem, public ITVKCollectionViewItem {
    Q_OBJECT
public:
    // The left spacing of a tile whose content is not centred.
    static constexpr int LeftSpacing = 78;

    TVKDiscoveringProgressViewItem();
    ~TVKDiscoveringProgressViewItem() override;

    // Follows `representation` (its wheel and its centring) until shutDown; null follows nothing.
    void follow(TVKPrinterDiscoveryProgressRepresentation *representation);
    void shutDown();
    bool isShutDown() const { return !following_; }

    bool isWheelTurning() const;
    void setWheelTurning(bool turning);
    // Whether the indicator stands in the middle of the row (the left spacing is not LeftSpacing).
    bool centerContentHorizontally() const;
    void setCenterContentHorizontally(bool center);
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }

    bool canSelectItem() const override { return false; }

private:
    void apply();

    TVKProgressIndicator *progressIndicator_ = nullptr;
    TVKPrinterDiscoveryProgressRepresentation *representation_ = nullptr;
    QMetaObject::Connection following_;
};

} // namespace pravon
