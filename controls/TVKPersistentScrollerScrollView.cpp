#include "controls/TVKPersistentScrollerScrollView.h"

namespace pravon {

TVKPersistentScrollerScrollView::TVKPersistentScrollerScrollView(QWidget *parent) : QScrollArea(parent) {
    applyLegacyStyle();
}

void TVKPersistentScrollerScrollView::applyLegacyStyle() {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

} // namespace pravon
