// The styled radio button: a checkable, auto-exclusive button (arrow keys move among its
// siblings, space selects) drawn by TVKQZStyleRadioButtonCell in the control title font, 26
// points high, which can show its value as invalid. Main thread only; the cell is owned.
#pragma once

#include "controls/TVKQZStyleRadioButtonCell.h"

#include <QAbstractButton>
#include <memory>

namespace pravon {

class TVKQZStyleRadioButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TVKQZStyleRadioButton(QWidget *parent = nullptr);
    ~TVKQZStyleRadioButton() override;

    bool com_qz_kyto_isHighlightedForInvalidValue() const { return invalid_; }
    void com_qz_kyto_setHighlightedForInvalidValue(bool invalid);

    TVKQZStyleRadioButtonCell *cell() const { return cell_.get(); }
    // The cell with the button's present state, as it is drawn.
    TVKQZStyleRadioButtonCell *syncedCell() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<TVKQZStyleRadioButtonCell> cell_;
    bool invalid_ = false;
};

} // namespace pravon
