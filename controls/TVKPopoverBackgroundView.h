// The background of a popover: the default border colour with a white rounded shape (radius 3)
// inset by 1. The window it is placed in becomes a frameless, shadowless, see-through one
// before that window is first shown. Main thread only.
#pragma once

#include <QWidget>

namespace pravon {

class TVKPopoverBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit TVKPopoverBackgroundView(QWidget *parent = nullptr);
    // Makes `window` frameless, shadowless and see-through (only before it is shown).
    static void prepareWindow(QWidget *window);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pravon
