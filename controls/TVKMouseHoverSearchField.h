// The kit's search field: an entry field drawn in the TVKSearchFieldCell look, with the hover
// state (only while its window is active) handed to its cell, a clear button while it holds
// text, and the placeholder shown while it is empty, also while being edited. Main thread only;
// the cell and the hover helper are owned.
#pragma once

#include "controls/TVKMouseHoverControlHelper.h"
#include "controls/TVKSearchFieldCell.h"

#include <QLineEdit>

namespace pravon {

class TVKMouseHoverSearchField : public QLineEdit, public TVKMouseHoverControlHelperDelegate {
    Q_OBJECT
public:
    explicit TVKMouseHoverSearchField(QWidget *parent = nullptr);
    ~TVKMouseHoverSearchField() override;

    TVKMouseHoverControlHelper *hoverHelper() { return &hoverHelper_; }
    bool com_qz_tarvik_isMouseInside() const { return hoverHelper_.isMouseInside(); }
    TVKSearchFieldCell *cell() { return &cell_; }
    // The frame colour drawn now.
    QColor currentFrameColor() const { return cell_.frameColor(hasFocus()); }

    void mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TVKSearchFieldCell cell_;
    TVKMouseHoverControlHelper hoverHelper_;
};

} // namespace pravon
