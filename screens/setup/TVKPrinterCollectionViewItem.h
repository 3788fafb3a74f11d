// The tile of one device on the device selection screen: the device's picture (its own, else a
// placeholder by kind, or the generic scanner picture) over its name and location, white on the
// selection colour while selected. A click selects it only inside its selection box (the picture
// and text); keyboard selection always may. Where the row spreads its tiles across its width, the
// tile keeps a right-hand spacing (TVKPrinterTileModel::rightSpacing over the row's width, its
// place among the shown tiles and the box's slot of TileWidth, the box with its margins), so that
// the boxes stand evenly spread about the row's middle. Built from the interface file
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

    // The space between the right edge of the box's slot and the tile's right edge, in pixels;
    // kept up to date as the tile's width, its place or the number of shown tiles change.
    int rightSpacing() const { return rightSpacing_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    void updateRightSpacing();

    QWidget *selectionBox_ = nullptr;
    QLabel *imageView_ = nullptr;
    QLabel *textLabel_ = nullptr;
    std::optional<QPoint> pressPosition_;
    int rightSpacing_ = 0;
};

} // namespace pravon
