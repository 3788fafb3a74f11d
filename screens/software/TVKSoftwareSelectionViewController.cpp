#include "screens/software/TVKSoftwareSelectionViewController.h"

#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"

#include "ui_SoftwareSelectionView.h"

#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace pravon {

namespace {

// Draws a row as the check box, the icon and the row's texts one under the other (the title in
// the table-cell font); the check box follows the model's check state.
class SelectionRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QStringList lines{
            index.data(Qt::DisplayRole).toString(),
            index.data(TVKSoftwareSelectionListModel::VersionRole).toString() + QStringLiteral("   ") +
                index.data(TVKSoftwareSelectionListModel::SizeInfoRole).toString(),
            index.data(TVKSoftwareSelectionListModel::DescriptionRole).toString(),
            index.data(TVKSoftwareSelectionListModel::InstallationInfoRole).toString(),
        };
        option->text = lines.join(QLatin1Char('\n'));
        option->features |= QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator;
        option->font = TVKFontsCollection::sharedCollection().descriptionRegularFont();
        option->decorationSize = QSize(48, 48);
        const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
        if (!icon.isNull()) {
            option->icon = QIcon(QPixmap::fromImage(icon));
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }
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
    if (tableView_)
        tableView_->setModel(nullptr);
    delete view_.data();
}

QWidget *TVKSoftwareSelectionViewController::view() {
    if (view_)
        return view_;
    auto *root = new QWidget;
    Ui::SoftwareSelectionView ui;
    ui.setupUi(root);
    view_ = root;
    tableView_ = ui.tableView;
    tableView_->setItemDelegate(new SelectionRowDelegate(tableView_));
    tableView_->setModel(&items_);
    tableView_->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = tableView_->palette();
    palette.setColor(QPalette::Text, TVKControlColorsCollection::sharedCollection().secondaryTextColor());
    tableView_->setPalette(palette);
    return root;
}

QListView *TVKSoftwareSelectionViewController::tableView() {
    view();
    return tableView_;
}

} // namespace pravon
