// A horizontally scrolling row of tiles, one per row of its content model, each TileWidth wide
// (or, where the row spreads its tiles and they all fit, an equal share of its width) and as high
// as the row. Tiles are made by the data source when they first come into view (or
// are asked for); a tile stays with its model row while rows are inserted, removed or moved
// around it (it goes with its row's removal, or with a reset), so that a tile that did not change
// keeps its widgets, its keyboard focus and its selection. When a row's values change, its tile
// is made again (a tile holding the focus is told instead and shows them in place) or drawn
// again. The selection is one QItemSelectionModel over the content (the content's owner may hand
// in its own, so that the row and the list share one selection); it follows the rows the same way,
// and the row shows whatever it holds. With an item delegate, plain tiles (neither selected nor
// under the mouse) are drawn into the row by the delegate, and a tile is made only once it is
// selected, under the mouse or asked for, and dropped again once it is no longer selected, under
// the mouse or holding the focus (unless it was asked for): a long row then costs what it draws.
// The row adds to a plain list view:
// selection rules (a tile may refuse a mouse selection, the data source may refuse any), a mark
// for a selection the program made itself (the initial selection; kept while the user's clicks and
// keys leave the selection unchanged), a double-click handler, Return and keypad Enter as
// activation, and a warning popover beside a tile. Left and Right move the selection.
//
// Main thread only. Owns its tiles (and their views, placed in its viewport), the warning popover
// and the selection model it made itself; the model, a handed-in selection model, the item
// delegate, data source and delegate are not owned.
#pragma once

#include "controls/TVKCollectionObjectWrapperRepresentation.h"
#include "controls/TVKNotFoundIndex.h"

#include <QAbstractItemDelegate>
#include <QAbstractScrollArea>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

// QPointer members need their classes complete (the inline accessors convert them).
class QAbstractItemModel;
class QItemSelection;

namespace pravon {

class TVKCollectionViewDataSource;
class TVKCollectionViewDelegate;
class TVKCollectionViewItem;
class TVKDeviceWarningMessageViewController;
class TVKPopover;

class TVKCollectionView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int TileWidth = 254;
    static inline const QString SetupWarningTitleKey = QStringLiteral("TVKSetupWarningTitleKey");
    static inline const QString SetupWarningDescriptionKey = QStringLiteral("TVKSetupWarningDescriptionKey");

    explicit TVKCollectionView(QWidget *parent = nullptr);
    ~TVKCollectionView() override;

    // The shown list; its rows' WrapperRole values (see the list controller) are the objects.
    // The row starts with a selection model of its own over it.
    void setContent(QAbstractItemModel *model);
    QAbstractItemModel *content() const { return model_; }
    // The selection over the content (null without content); it moves with the rows.
    QItemSelectionModel *selectionModel() const { return selectionModel_; }
    // Makes `selection` (over the content; not owned) the row's selection, in place of its own;
    // null goes back to a selection of the row's own. Refused (false) for another model's.
    bool setSelectionModel(QItemSelectionModel *selection);
    // Draws plain tiles (not owned; null for none, the default: every tile in view is then made).
    // It paints the content's row with the tile's frame as the option's rect.
    QAbstractItemDelegate *itemDelegate() const { return itemDelegate_; }
    void setItemDelegate(QAbstractItemDelegate *delegate);
    TVKCollectionViewDataSource *collectionDataSource() const { return dataSource_; }
    void setCollectionDataSource(TVKCollectionViewDataSource *source) { dataSource_ = source; }
    TVKCollectionViewDelegate *expandedDelegate() const { return expandedDelegate_; }
    void setExpandedDelegate(TVKCollectionViewDelegate *delegate) { expandedDelegate_ = delegate; }
    void setDoubleClickHandler(std::function<void()> handler) { doubleClickHandler_ = std::move(handler); }

    // The selection gate: the last requested index decides; a refused request keeps the current
    // selection. Accepted selections are announced with selectionIndexesChanged.
    void setSelectionIndexes(const QList<quint64> &indexes);
    // Sets the selection without the gate.
    void applySelectionIndexes(const QList<quint64> &indexes);
    QList<quint64> com_qz_tarvik_selectionIndexes() const { return selectionIndexes(); }
    // The selected rows, ascending.
    QList<quint64> selectionIndexes() const;
    void markCurrentSelectionAsInitial() { currentSelectionInitial_ = true; }
    bool isCurrentSelectionInitial() const { return currentSelectionInitial_; }

    // Whether the tiles spread across the row when they all fit in it (off by default): each tile
    // then gets an equal share of the row's width, at least TileWidth, and places its content in
    // its share itself. Tiles that do not all fit keep TileWidth, and the row scrolls.
    bool spreadsTiles() const { return spreadsTiles_; }
    void setSpreadsTiles(bool spread);
    // The width every tile has now: TileWidth, or its share of the row when the tiles spread.
    int tileWidth() const;

    quint64 count() const;
    // The tile of that row, made when needed (null past the end). A tile asked for here is kept
    // (it goes with its row or a reset); tiles made only because they were selected or under the
    // mouse are dropped again when they no longer are, so that a long row costs what it draws.
    TVKCollectionViewItem *itemAtIndex(quint64 index);
    // The tile of that row when it has been made (null while it is only drawn).
    TVKCollectionViewItem *madeItemAtIndex(quint64 index) const;
    // The row whose made tile has `view` as its view (TVKNotFoundIndex for any other widget).
    quint64 indexOfTileView(const QWidget *view) const;
    // How many tiles were made since the row was created (tiles kept across changes count once).
    quint64 madeItemCount() const { return madeItemCount_; }
    // The row under `viewportPos` (TVKNotFoundIndex past the tiles).
    quint64 indexAtViewportPoint(const QPoint &viewportPos) const;
    // The tile's frame in the row's (document) coordinates.
    QRect frameForItemAtIndex(quint64 index) const;
    // The part of the row in view, in document coordinates.
    QRect visibleDocumentRect() const;
    int documentWidth() const;
    // Scrolls the row so that `x` is its left visible edge.
    void scrollToX(int x);
    int scrollX() const;

    // Shows the warning of `info` beside `sender`; the same sender again closes it.
    void displayWarningInfo(const QVariantMap &info, QWidget *sender);
    void hideAdditionalViews();
    TVKPopover *warningPopover() const { return warningPopover_.get(); }
    QWidget *warningPopoverSender() const { return warningPopoverSender_; }
    TVKDeviceWarningMessageViewController *warningContent() const;

signals:
    void selectionIndexesChanged(const QList<quint64> &indexes);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Drops a tile with its view while the view is in the row's viewport (which owns it there).
    struct TileDeleter {
        QWidget *viewport = nullptr;
        void operator()(TVKCollectionViewItem *item) const;
    };
    using TilePtr = std::unique_ptr<TVKCollectionViewItem, TileDeleter>;
    struct MadeTile {
        QPersistentModelIndex row;
        TilePtr item;
        bool asked = false; // handed out by itemAtIndex: kept while its row stays
    };
    void contentReset();
    // After rows were inserted, removed or moved: tiles of removed rows go, the others follow
    // their rows.
    void contentRowsChanged();
    // After rows' values changed: their made tiles are made again (or, holding the focus, told),
    // their drawn tiles drawn again.
    void contentValuesChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // The selection model's selection changed: tiles, accessibility and drawn tiles follow.
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void updateGeometries();
    void layoutTiles();
    void dropTiles();
    void handleMouseDown(const QPoint &viewportPos, int clickCount);
    TVKCollectionViewItem *makeItem(quint64 index);
    TVKCollectionWrapperPtr wrapperAtIndex(quint64 index) const;
    bool drawsPlainTiles() const { return !itemDelegate_.isNull(); }
    // Whether the tile must be a made tile now (always, unless the item delegate draws plain ones).
    bool needsMadeItem(quint64 index) const;
    void setHoveredIndex(quint64 index);
    // With an item delegate: drops the made tiles that are no longer needed (neither selected,
    // under the mouse, holding the focus, showing the warning, nor asked for); they are drawn again.
    void dropUnneededTiles();
    // Takes the tiles out of the row now and deletes them once control is back in the event loop.
    void retireTiles(std::vector<TilePtr> tiles);

    QPointer<QAbstractItemModel> model_;
    TVKCollectionViewDataSource *dataSource_ = nullptr;
    TVKCollectionViewDelegate *expandedDelegate_ = nullptr;
    std::function<void()> doubleClickHandler_;
    std::vector<MadeTile> items_;
    // The row's own selection model, or null while a handed-in one is used.
    std::unique_ptr<QItemSelectionModel> ownSelectionModel_;
    QPointer<QItemSelectionModel> selectionModel_;
    QPointer<QAbstractItemDelegate> itemDelegate_;
    quint64 madeItemCount_ = 0;
    std::unique_ptr<TVKPopover> warningPopover_;
    QPointer<QWidget> warningPopoverSender_;
    bool currentSelectionInitial_ = false;
    bool checkItemsSelection_ = false;
    bool spreadsTiles_ = false;
    QPersistentModelIndex hovered_;
};

} // namespace pravon
