// The base of the kit's hover buttons: a button that owns a TVKMouseHoverControlHelper and hands
// each change of the hover state (inside only while its window is active) to
// processMouseHoverStateChange, which the subclasses fill in. Without a subclass it draws its
// title plainly. Main thread only; the helper is owned.
#pragma once

#include "controls/TVKMouseHoverControlHelper.h"

#include <QAbstractButton>
#include <memory>

namespace pravon {

class TVKMouseHoverButton : public QAbstractButton, public TVKMouseHoverControlHelperDelegate {
    Q_OBJECT
public:
    explicit TVKMouseHoverButton(QWidget *parent = nullptr);
    ~TVKMouseHoverButton() override;

    TVKMouseHoverControlHelper *hoverHelper() const { return hoverHelper_.get(); }
    bool com_qz_tarvik_isMouseInside() const { return hoverHelper_->isMouseInside(); }
    void resetMouseHoverState() { hoverHelper_->resetMouseHoverState(); }
    void updateMouseHoverState() { hoverHelper_->updateMouseHoverState(); }

    void mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) override;

    QSize sizeHint() const override;

protected:
    // Called with the new state on every change; the base does nothing.
    virtual void processMouseHoverStateChange(bool mouseInside);
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<TVKMouseHoverControlHelper> hoverHelper_;
};

} // namespace pravon
