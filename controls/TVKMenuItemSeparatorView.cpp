/*
 * Builds the menu separator in one factory call, which returns a shared widget holding a one-pixel
 * frame; the plain constructor leaves divider() null.
 */
#include "controls/TVKMenuItemSeparatorView.h"

#include <QFrame>
#include <QVBoxLayout>

namespace pravon {

TVKMenuItemSeparatorView::TVKMenuItemSeparatorView(QWidget *parent) : QWidget(parent) {}

std::shared_ptr<TVKMenuItemSeparatorView> TVKMenuItemSeparatorView::separatorWithHeight(double height,
                                                                                       const QColor &color) {
    auto separator = std::make_shared<TVKMenuItemSeparatorView>();
    // The fraction is cut off: 9.8 gives 9, leaving 4 above and 4 below the line.
    separator->setFixedHeight(int(height));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    // Without this the borderless frame would not paint its Window colour.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, color);
    divider->setPalette(palette);
    auto *layout = new QVBoxLayout(separator.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(divider, 0, Qt::AlignVCenter);
    separator->divider_ = divider;
    return separator;
}

} // namespace pravon
