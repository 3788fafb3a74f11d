// A group of styled radio buttons in rows and columns that tracks the pointer per cell: the
// cell under the pointer shows its hover image; leaving a cell turns it off; resigning the
// active window turns every cell off and becoming active re-evaluates them from the pointer's
// position. Entering counts whether or not the window is active. The buttons are real radio
// buttons (arrow keys move among them, space selects; each has its own accessible name). Main
// thread only; the buttons are children of the matrix.
#pragma once

#include "controls/TVKQZStyleRadioButton.h"

#include <QButtonGroup>
#include <QList>
#include <QWidget>

class QGridLayout;

namespace pravon {

class TVKMouseHoverMatrix : public QWidget {
    Q_OBJECT
public:
    explicit TVKMouseHoverMatrix(QWidget *parent = nullptr);

    // Adds a radio button with this title at row and column; the matrix tracks it.
    TVKQZStyleRadioButton *addCell(const QString &title, int row, int column);
    QList<TVKQZStyleRadioButton *> cells() const { return cells_; }
    QButtonGroup *group() { return &group_; }
    // The checked button's index in cells(), -1 for none.
    int selectedIndex() const;

    void resetMouseHoverState();
    void updateMouseHoverState();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setMouseInside(TVKQZStyleRadioButton *cell, bool inside);

    QGridLayout *layout_ = nullptr;
    QButtonGroup group_;
    QList<TVKQZStyleRadioButton *> cells_;
};

} // namespace pravon
