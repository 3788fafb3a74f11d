/*
 * Shows one menu row as two overlapping layers, a highlight box below and the content with label
 * and accessories above. Highlighting flows one way: setHighlighted() stores the flag,
 * updateLook() derives the box's visibility and the label colour from it, and then the signal goes
 * out. The row takes its size hints from the content layer, so the insets set on that layer's
 * layout change the row's height, and resizeEvent() stretches both layers over the whole row.
 */
#include "controls/TVKMenuItemView.h"

#include "controls/TVKAccessibility.h"
#include "controls/TVKControlColorsCollection.h"
#include "ui_MenuItemView.h"

namespace pravon {

TVKMenuItemView::TVKMenuItemView(QWidget *parent)
    : TVKMenuItemView(accessoryViewWithWidth(20), accessoryViewWithWidth(20), parent) {}

TVKMenuItemView::TVKMenuItemView(QWidget *leftAccessory, QWidget *rightAccessory, QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MenuItemView>()), leftAccessoryView_(leftAccessory),
      rightAccessoryView_(rightAccessory) {
    TVKAccessibility::install();
    ui_->setupUi(this);
    QPalette boxPalette = ui_->gradientView->palette();
    boxPalette.setColor(QPalette::Window, TVKControlColorsCollection::sharedCollection().menuHighlightColor());
    ui_->gradientView->setPalette(boxPalette);
    // Stacked beneath its siblings, so that the box does not cover the text.
    ui_->gradientView->lower();
    // The accessories span their containers; a plain accessory is centred vertically.
    ui_->leftAccessoryLayout->addWidget(leftAccessoryView_, 0, Qt::AlignVCenter);
    // The exact class is compared: a bare QWidget is centred, while a subclass with its own
    // meta-object fills the container's height.
    ui_->rightAccessoryLayout->addWidget(rightAccessoryView_, 0,
                                         rightAccessoryView_->metaObject() == &QWidget::staticMetaObject
                                             ? Qt::AlignVCenter
                                             : Qt::Alignment());
    // Starting from the interface file's margins keeps the inset getters right before a setter is
    // called.
    topInset_ = ui_->contentLayout->contentsMargins().top();
    bottomInset_ = ui_->contentLayout->contentsMargins().bottom();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // During construction isHighlightable() resolves to this class's answer, true, so the label
    // comes out black here even for a subclass that answers false.
    updateLook();
}

TVKMenuItemView::~TVKMenuItemView() = default;

std::shared_ptr<TVKMenuItemView> TVKMenuItemView::itemView() {
    return std::make_shared<TVKMenuItemView>();
}

QWidget *TVKMenuItemView::accessoryViewWithWidth(double width) {
    auto *view = new QWidget;
    view->setFixedSize(int(width), 20);
    return view;
}

QString TVKMenuItemView::text() const {
    return ui_->label->text();
}

void TVKMenuItemView::setText(const QString &text) {
    ui_->label->setText(text);
}

QFont TVKMenuItemView::font() const {
    return ui_->label->font();
}

void TVKMenuItemView::setFont(const QFont &font) {
    ui_->label->setFont(font);
}

QColor TVKMenuItemView::labelColor() const {
    // Tested before the highlight, so an item that refuses highlighting stays grey even if its
    // flag is set.
    if (!isHighlightable())
        return QColor(128, 128, 128);
    return highlighted_ ? QColor(Qt::white) : QColor(Qt::black);
}

void TVKMenuItemView::setTopInset(double inset) {
    // The getter keeps the fraction but the layout gets whole pixels: 4.5 is returned as 4.5 and
    // laid out as 4.
    topInset_ = inset;
    QMargins margins = ui_->contentLayout->contentsMargins();
    margins.setTop(int(inset));
    ui_->contentLayout->setContentsMargins(margins);
    // The size hint depends on the margin, so the parent layout has to ask for it again.
    updateGeometry();
}

void TVKMenuItemView::setBottomInset(double inset) {
    bottomInset_ = inset;
    QMargins margins = ui_->contentLayout->contentsMargins();
    margins.setBottom(int(inset));
    ui_->contentLayout->setContentsMargins(margins);
    updateGeometry();
}

void TVKMenuItemView::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    emit selectedChanged(selected);
}

void TVKMenuItemView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    // Done before the signal, so listeners see the new flag and colour together.
    updateLook();
    emit highlightedChanged(highlighted);
    // Keyboard focus stays elsewhere while the highlight moves, so assistive tools hear of it as a
    // focus change; losing the highlight sends nothing.
    if (highlighted) {
        QAccessibleEvent moved(this, QAccessible::Focus);
        TVKAccessibility::send(moved);
    }
}

QWidget *TVKMenuItemView::contentView() const {
    return ui_->contentView;
}

QLabel *TVKMenuItemView::label() const {
    return ui_->label;
}

QFrame *TVKMenuItemView::gradientView() const {
    return ui_->gradientView;
}

QWidget *TVKMenuItemView::leftAccessoryContainer() const {
    return ui_->leftAccessoryContainer;
}

QWidget *TVKMenuItemView::rightAccessoryContainer() const {
    return ui_->rightAccessoryContainer;
}

QSize TVKMenuItemView::sizeHint() const {
    return ui_->contentView->sizeHint();
}

QSize TVKMenuItemView::minimumSizeHint() const {
    return ui_->contentView->minimumSizeHint();
}

void TVKMenuItemView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The layers are placed by hand because they overlap.
    ui_->gradientView->setGeometry(rect());
    ui_->contentView->setGeometry(rect());
}

void TVKMenuItemView::updateLook() {
    ui_->gradientView->setVisible(highlighted_);
    QPalette labelPalette = ui_->label->palette();
    labelPalette.setColor(QPalette::WindowText, labelColor());
    ui_->label->setPalette(labelPalette);
}

} // namespace pravon
