/*
 * Shows software components as a list of check-box rows and turns clicks and keys into tick
 * changes. The controller owns the list model and builds the view when it is first asked for; a
 * delegate measures the rows, paints them and handles their input. Painting, size hints and hit
 * tests share one layout computation, so the box that is drawn is also the box that reacts. A
 * toggle goes from the delegate to the model's setData, and the model's selectedChanged is passed
 * on by the controller; the delegate keeps no tick state of its own.
 */
#include "screens/software/TVKSoftwareSelectionViewController.h"

#include "controls/TVKButtonCell.h"
#include "controls/TVKCellExtension.h"
#include "controls/TVKCellImages.h"
#include "controls/TVKCheckboxCell.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKViewExtensions.h"

#include "ui_SoftwareSelectionView.h"

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <algorithm>

namespace pravon {

namespace {

using List = TVKSoftwareSelectionListModel;

// Where the parts of a row go: the check box beside the title line, the icon, and the texts one
// block under the other (title; version and size lines; description; status), each word-wrapped
// to the width left of the row.
struct RowLayout {
    QRect checkBox;
    QRect icon;
    QRect title;
    QRect componentInfo;
    QRect description;
    QRect status;
    // Counted from the row's top and including both margins, so sizeHint can return it as it is.
    int height = 0;
};

constexpr int Margin = 10;
constexpr int Spacing = 12;
constexpr int IconSize = 48;
constexpr int BlockGap = 3;

// Joined into one block of text; layoutFor measures it and paint draws it, so both must take it
// from here or the reserved height would not match.
QString componentInfoText(const QModelIndex &index) {
    return index.data(List::VersionRole).toString() + QLatin1Char('\n') +
           index.data(List::SizeInfoRole).toString();
}

// Draws each row of the selection list: the kit's check box (its disabled look where the tick
// cannot be changed), the icon and the row's texts, each in its own font and colour, and no
// highlight for the current row beyond the check box's focus ring. Mouse clicks on the check box
// and Space or Select on the current row change the tick through the model, which refuses it for
// a locked row.
class SelectionRowDelegate : public QStyledItemDelegate {
public:
    // The view is also the QObject parent: it deletes the delegate, and view_ stays valid for the
    // delegate's life.
    explicit SelectionRowDelegate(QListView *view) : QStyledItemDelegate(view), view_(view) {}

    // Works in the coordinates of rect and reads its left, top and right but not its height, which
    // is why sizeHint can pass a rectangle of height 0 and get the needed height back.
    RowLayout layoutFor(const QRect &rect, const QModelIndex &index) const {
        const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
        const QFontMetrics titleMetrics(fonts.tableCellMainLabelFont());
        const QFontMetrics textMetrics(fonts.descriptionRegularFont());
        RowLayout layout;
        int x = rect.left() + Margin;
        const int top = rect.top() + Margin;
        // Measured from one fixed state of the image, so the columns do not shift when a row is
        // ticked, hovered or locked.
        QSize check =
            TVKCellImages::naturalSize(TVKCheckboxCell::imageNameFor(true, false, TVKButtonCell::OffState));
        if (check.isEmpty())
            check = QSize(16, 16);
        layout.checkBox =
            QRect(QPoint(x, top + std::max(0, (titleMetrics.height() - check.height()) / 2)), check);
        x += check.width() + Spacing;
        // Without an icon the texts move left into its column.
        if (!index.data(Qt::DecorationRole).value<QImage>().isNull()) {
            layout.icon = QRect(x, top, IconSize, IconSize);
            x += IconSize + Spacing;
        }
        // QRect::right() is left + width - 1, hence the + 1. For a row from 0 with width 300, a 16
        // wide box and an icon, x is 98 and the width 192, ending 10 before the edge. The minimum
        // of 40 keeps a very narrow list from giving a zero or negative width.
        const int width = std::max(40, rect.right() - Margin - x + 1);
        int y = top;
        // Each call advances y, so the order of the calls below is the order on screen. The huge
        // height leaves the wrapped text room to grow, and an empty text still takes up one line.
        auto block = [&](const QFontMetrics &metrics, const QString &text) {
            const QRect bounds = metrics.boundingRect(QRect(x, y, width, 1 << 20), Qt::TextWordWrap, text);
            const QRect placed(x, y, width, std::max(bounds.height(), metrics.height()));
            y += placed.height() + BlockGap;
            return placed;
        };
        layout.title = block(titleMetrics, index.data(Qt::DisplayRole).toString());
        layout.componentInfo = block(textMetrics, componentInfoText(index));
        layout.description = block(textMetrics, index.data(List::DescriptionRole).toString());
        layout.status = block(textMetrics, index.data(List::InstallationInfoRole).toString());
        const int textBottom = y - BlockGap;
        // The lowest of texts, icon and box decides. With rect.top() at 100, texts ending at 190
        // and an icon ending at 158, the height is 190 + 10 - 100 = 100.
        layout.height =
            std::max(textBottom, std::max(layout.icon.bottom() + 1, layout.checkBox.bottom() + 1)) + Margin -
            rect.top();
        return layout;
    }

    QRect checkBoxRect(const QRect &rowRect, const QModelIndex &index) const {
        return layoutFor(rowRect, index).checkBox;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // No fill for the current or a selected row: rows are never highlighted.
        const RowLayout layout = layoutFor(option.rect, index);
        const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
        const QColor secondary = TVKControlColorsCollection::sharedCollection().secondaryTextColor();
        const QColor text = option.palette.color(QPalette::Text);
        // The view paints further rows with the same painter, so the font, pen and render hint set
        // below must not leak out.
        painter->save();

        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const bool changeable = index.data(List::SelectionEnabledRole).toBool();
        const bool hovered = changeable && option.state.testFlag(QStyle::State_MouseOver);
        const QImage box = TVKCellImages::imageNamed(
            TVKCheckboxCell::imageNameFor(changeable, hovered,
                                          checked ? TVKButtonCell::OnState : TVKButtonCell::OffState),
            layout.checkBox.size(), painter->device()->devicePixelRatioF());
        painter->drawImage(layout.checkBox, box);
        if (option.state.testFlag(QStyle::State_HasFocus) && TVKViewExtensions::showsFocusRing(view_)) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(layout.checkBox).adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
            TVKCellExtension::fillFocusRingMask(*painter, ring);
        }

        const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
        if (!icon.isNull() && !layout.icon.isEmpty()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            // Keeps the proportions: a 100 by 50 icon becomes 48 by 24 and is centred in the
            // square.
            const QSize fitted = icon.size().scaled(layout.icon.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), fitted);
            target.moveCenter(layout.icon.center());
            painter->drawImage(target, icon);
        }

        // Uses the same word wrapping, fonts and rectangles as layoutFor; a difference would break
        // lines elsewhere and cut texts off.
        auto draw = [&](const QRect &where, const QFont &font, const QColor &colour, const QString &value) {
            painter->setFont(font);
            painter->setPen(colour);
            painter->drawText(where, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, value);
        };
        draw(layout.title, fonts.tableCellMainLabelFont(), text, index.data(Qt::DisplayRole).toString());
        draw(layout.componentInfo, fonts.descriptionRegularFont(), secondary, componentInfoText(index));
        draw(layout.description, fonts.descriptionRegularFont(), text,
             index.data(List::DescriptionRole).toString());
        draw(layout.status, fonts.descriptionRegularFont(), secondary,
             index.data(List::InstallationInfoRole).toString());
        painter->restore();
    }

    // With a viewport 400 wide and a spacing of 4 the row is 392 wide; the lower bound of 200
    // applies while the viewport is still very narrow.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        // The row spans the list's width; its height follows the wrapped texts at that width.
        const int width = std::max(200, view_->viewport()->width() - 2 * view_->spacing());
        return {width, layoutFor(QRect(0, 0, width, 0), index).height};
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override {
        // A press on the box is consumed without a change; the toggle waits for the release. A
        // double click brings two releases, so the tick ends where it began.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            return mouse->button() == Qt::LeftButton &&
                   checkBoxRect(option.rect, index).contains(mouse->position().toPoint());
        }
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton ||
                !checkBoxRect(option.rect, index).contains(mouse->position().toPoint()))
                return false;
            toggle(model, index);
            return true;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Other keys are reported as unhandled, which leaves the list's own navigation
            // working.
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
            toggle(model, index);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The model refuses the change of a locked row; the row stays as it is then.
    static void toggle(QAbstractItemModel *model, const QModelIndex &index) {
        // Anything but Checked, a missing value included, counts as unticked and is therefore
        // ticked.
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    QListView *view_;
};

} // namespace

std::unique_ptr<TVKSoftwareSelectionViewController>
TVKSoftwareSelectionViewController::controllerWithSoftwareComponentRepresentationCreationBlock(
    RepresentationCreationBlock block) {
    if (!block)
        return nullptr;
    return std::make_unique<TVKSoftwareSelectionViewController>(std::move(block));
}

TVKSoftwareSelectionViewController::TVKSoftwareSelectionViewController(RepresentationCreationBlock block,
                                                                       QObject *parent)
    : QObject(parent), items_(std::move(block)) {
    connect(&items_, &TVKSoftwareSelectionListModel::selectedChanged, this,
            &TVKSoftwareSelectionViewController::selectedChanged);
}

TVKSoftwareSelectionViewController::~TVKSoftwareSelectionViewController() {
    // items_ is a member and is destroyed after this body, so the list lets go of it first. Both
    // pointers are QPointers: if a parent has already deleted the view they are null, and the
    // delete does nothing.
    if (tableView_)
        tableView_->setModel(nullptr);
    delete view_.data();
}

// Builds the widget once and returns the same one afterwards. If it was deleted from outside, the
// QPointer is null and the next call builds a new one over the same items_.
QWidget *TVKSoftwareSelectionViewController::view() {
    if (view_)
        return view_;
    auto *root = new QWidget;
    Ui::SoftwareSelectionView ui;
    ui.setupUi(root);
    view_ = root;
    tableView_ = ui.tableView;
    TVKViewExtensions::recordFocusReasons();
    tableView_->setItemDelegate(new SelectionRowDelegate(tableView_));
    tableView_->setModel(&items_);
    tableView_->setFocusPolicy(Qt::StrongFocus);
    // Lets mouse moves without a pressed button reach the list, which the hover look of the boxes
    // depends on.
    tableView_->setMouseTracking(true);
    TVKViewExtensions::com_qz_tarvik_adjustFocusRing(tableView_);
    return root;
}

QListView *TVKSoftwareSelectionViewController::tableView() {
    // Makes sure the list exists before the pointer is handed out.
    view();
    return tableView_;
}

QRect TVKSoftwareSelectionViewController::checkBoxRect(int row) {
    QListView *list = tableView();
    const QModelIndex index = items_.index(row);
    // The cast relies on view() having installed this delegate type; setting another delegate on
    // the list would break it. A row outside the model gives an invalid index and an empty
    // rectangle.
    const auto *delegate = static_cast<SelectionRowDelegate *>(list->itemDelegate());
    return index.isValid() ? delegate->checkBoxRect(list->visualRect(index), index) : QRect();
}

} // namespace pravon
