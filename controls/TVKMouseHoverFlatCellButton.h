// A hover button drawn by a cell of its own (the filled flat cell unless another is given): the
// button hands the cell its title, font, enabled, pressed, on and focus states before each
// painting, and the hover state on each change. Main thread only; the cell is owned.
#pragma once

#include "controls/TVKButtonCell.h"
#include "controls/TVKMouseHoverButton.h"

namespace pravon {

class TVKMouseHoverFlatCellButton : public TVKMouseHoverButton {
    Q_OBJECT
public:
    explicit TVKMouseHoverFlatCellButton(QWidget *parent = nullptr);
    TVKMouseHoverFlatCellButton(std::unique_ptr<TVKButtonCell> cell, QWidget *parent = nullptr);

    TVKButtonCell *cell() const { return cell_.get(); }
    void setCell(std::unique_ptr<TVKButtonCell> cell);
    // The cell with the button's present state, as it is drawn.
    TVKButtonCell *syncedCell() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void processMouseHoverStateChange(bool mouseInside) override;
    // A press counts where the cell takes it.
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<TVKButtonCell> cell_;
};

} // namespace pravon
