#include "screens/setup/TVKPrinterCollectionViewItem.h"

#include "base/images/TVKImageNamed.h"
#include "controls/TVKCollectionView.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKDeviceTileObject.h"
#include "controls/TVKFontsCollection.h"
#include "screens/setup/model/TVKPrinterTileModel.h"

#include "ui_PrinterCollectionViewItem.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pravon {

namespace {

const QColor kSelectionColour(0, 150, 214);
// The tile's margin on either side of the selection box within the box's slot.
constexpr int kSideMargin = 8;

// Records where a press on the tile lands, so that canSelectItem can judge it, and forgets it
// once the event has been handled.
class PressRecorder : public QObject {
public:
    explicit PressRecorder(TVKPrinterCollectionViewItem *tile) : QObject(tile), tile_(tile) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!widget || mouse->button() != Qt::LeftButton || !tile_->view())
            return false;
        tile_->setPressPosition(widget->mapTo(tile_->view(), mouse->position().toPoint()));
        QTimer::singleShot(0, tile_, [tile = tile_] { tile->setPressPosition(std::nullopt); });
        return false;
    }

private:
    TVKPrinterCollectionViewItem *tile_;
};

} // namespace

TVKPrinterCollectionViewItem::TVKPrinterCollectionViewItem(TVKCollectionWrapperPtr object)
    : TVKCollectionViewItem(new QWidget) {
    setRepresentedObject(std::move(object));
    Ui::PrinterCollectionViewItem ui;
    ui.setupUi(view());
    selectionBox_ = ui.selectionBox;
    imageView_ = ui.imageView;
    textLabel_ = ui.textLabel;
    textLabel_->setFont(TVKFontsCollection::sharedCollection().descriptionSmallFont());
    auto *recorder = new PressRecorder(this);
    view()->installEventFilter(recorder);
    for (QWidget *child : view()->findChildren<QWidget *>())
        child->installEventFilter(recorder);
    // The spacing follows the tile's width (the row's share), its place and the number of tiles.
    view()->installEventFilter(this);
    if (const TVKCollectionWrapperPtr &wrapper = representedObject()) {
        connect(wrapper.get(), &TVKCollectionViewItemRepresentation::indexChanged, this,
                &TVKPrinterCollectionViewItem::updateRightSpacing);
        connect(wrapper.get(), &TVKCollectionViewItemRepresentation::collectionItemsCountChanged, this,
                &TVKPrinterCollectionViewItem::updateRightSpacing);
    }
    restyle();
}

bool TVKPrinterCollectionViewItem::eventFilter(QObject *watched, QEvent *event) {
    if (watched == view() && (event->type() == QEvent::Resize || event->type() == QEvent::ParentChange))
        updateRightSpacing();
    return TVKCollectionViewItem::eventFilter(watched, event);
}

void TVKPrinterCollectionViewItem::updateRightSpacing() {
    QWidget *tile = view();
    const TVKCollectionWrapperPtr &wrapper = representedObject();
    if (!tile || !tile->layout() || !wrapper)
        return;
    // The row is the scroll area whose viewport holds the tile.
    int rowWidth = 0;
    for (QWidget *ancestor = tile->parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto *row = qobject_cast<QAbstractScrollArea *>(ancestor)) {
            rowWidth = row->viewport()->width();
            break;
        }
    constexpr int slot = TVKCollectionView::TileWidth;
    rightSpacing_ = int(std::lround(TVKPrinterTileModel::rightSpacing(
        rowWidth, slot, qsizetype(wrapper->collectionItemsCount()), qsizetype(wrapper->index()))));
    // The slot ends rightSpacing_ from the tile's right edge; the box stands centred in it.
    const QMargins margins = tile->layout()->contentsMargins();
    const int left = std::max(0, tile->width() - rightSpacing_ - slot + kSideMargin);
    const QMargins wanted(left, margins.top(), kSideMargin + rightSpacing_, margins.bottom());
    if (wanted == margins)
        return;
    tile->layout()->setContentsMargins(wanted);
    // Placed now, not on a later turn: the tile shows its box where it belongs at once.
    tile->layout()->activate();
}

const TVKDeviceTileObject *TVKPrinterCollectionViewItem::tileObject() const {
    return representedObject() ? qobject_cast<const TVKDeviceTileObject *>(representedObject()->wrappedObject().get())
                               : nullptr;
}

QString TVKPrinterCollectionViewItem::printerDescription() const {
    const TVKDeviceTileObject *tile = tileObject();
    if (!tile)
        return QString();
    return TVKPrinterTileModel::printerDescription(tile->humanReadableName(), tile->displayIdentifier(),
                                                   tile->locationDetails());
}

QImage TVKPrinterCollectionViewItem::defaultScannerImage() {
    static const QImage image = TVKImageNamed(QStringLiteral("GenericScanner"));
    return image;
}

QImage TVKPrinterCollectionViewItem::image() const {
    const TVKDeviceTileObject *tile = tileObject();
    if (!tile)
        return QImage();
    const auto picture = TVKPrinterTileModel::picture(!tile->printerImage().isNull(), tile->canPrint(), tile->canScan(),
                                                      tile->isAwaitingSetup(), isSelected());
    switch (picture) {
    case TVKPrinterTileModel::Picture::DeviceImage:
        return tile->printerImage();
    case TVKPrinterTileModel::Picture::Scanner:
        return defaultScannerImage();
    case TVKPrinterTileModel::Picture::None:
        return QImage();
    default:
        return TVKImageNamed(TVKPrinterTileModel::pictureName(picture));
    }
}

bool TVKPrinterCollectionViewItem::canSelectItem() const {
    if (!pressPosition_ || !selectionBox_)
        return true;
    return selectionBox_->geometry().contains(*pressPosition_);
}

void TVKPrinterCollectionViewItem::setSelected(bool selected) {
    TVKCollectionViewItem::setSelected(selected);
    restyle();
}

void TVKPrinterCollectionViewItem::representedObjectValuesChanged() {
    restyle();
    TVKCollectionViewItem::representedObjectValuesChanged();
}

void TVKPrinterCollectionViewItem::restyle() {
    const QString text = printerDescription();
    textLabel_->setText(text);
    // The label's width is fixed: it asks for the height its wrapped lines take at that width, so
    // that the box grows for a third line instead of squeezing the text up into the picture.
    textLabel_->setMinimumHeight(textLabel_->heightForWidth(textLabel_->maximumWidth()));
    view()->setAccessibleName(text);
    const QImage picture = image();
    imageView_->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
    // The selection box is drawn in the selection colour with white text while selected.
    const QColor textColour = isSelected() ? QColor(Qt::white) : TVKControlColorsCollection::sharedCollection().secondaryTextColor();
    selectionBox_->setStyleSheet(
        QStringLiteral("#selectionBox { background-color: %1; border-radius: 6px; } QLabel { color: %2; }")
            .arg(isSelected() ? kSelectionColour.name() : QStringLiteral("transparent"), textColour.name()));
}

} // namespace pravon
