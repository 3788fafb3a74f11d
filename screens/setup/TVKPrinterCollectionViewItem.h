// The tile of one device on the device selection screen: the device's picture (its own, else a
// placeholder by kind, or the generic scanner picture) over its name and location, white on the
// selection colour while selected. A click selects it only inside its selection box (the picture
// and text); keyboard selection always may. Built from the interface file
// "PrinterCollectionViewItem". Main thread only; owns its view.
#pragma once

#include "controls/ITVKCollectionViewItem.h"
#include "controls/TVKCollectionViewItem.h"

#include <QImage>
#include <QPoint>
#include <optional>

class QLabel;

namespace pravon {

class TVKDeviceTileObject;

class TVKPrinterCollectionViewItem : public TVKCollectionViewItem, public ITVKCollectionViewItem {
    Q_OBJECT
public:
    explicit TVKPrinterCollectionViewItem(TVKCollectionWrapperPtr object);

    // The tile's values, read through its represented object.
    const TVKDeviceTileObject *tileObject() const;
    QString printerDescription() const;
    QImage image() const;
    QWidget *selectionBox() const { return selectionBox_; }
    // The generic scanner picture (read once).
    static QImage defaultScannerImage();

    // Whether the mouse press under way (at `pressPosition`, in the tile's coordinates) may
    // select the tile: only inside the selection box. Without a press, yes.
    bool canSelectItem() const override;
    void setPressPosition(std::optional<QPoint> position) { pressPosition_ = position; }

    void setSelected(bool selected) override;
    void representedObjectValuesChanged() override;

private:
    void restyle();

    QWidget *selectionBox_ = nullptr;
    QLabel *imageView_ = nullptr;
    QLabel *textLabel_ = nullptr;
    std::optional<QPoint> pressPosition_;
};

} // namespace pravon
