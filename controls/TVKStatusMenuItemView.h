// A menu status line (for example "3 Networks Found"): grey text with a spinner on its right that
// runs exactly while the line is reloading and sits in a window. It can be neither highlighted
// nor selected. Main thread only; owns its accessories.
#pragma once

#include "controls/TVKMenuItemView.h"

namespace pravon {

class TVKStatusAccessoryView;

class TVKStatusMenuItemView : public TVKMenuItemView {
    Q_OBJECT
public:
    explicit TVKStatusMenuItemView(QWidget *parent = nullptr);
    static std::shared_ptr<TVKStatusMenuItemView> itemView();

    bool isReloading() const { return reloading_; }
    void setReloading(bool reloading);
    void startAnimationAndShow();
    void stopAnimationAndHide();
    TVKStatusAccessoryView *statusAccessory() const;

    bool isSelectable() const override { return false; }
    bool isHighlightable() const override { return false; }

protected:
    bool event(QEvent *event) override;

private:
    bool reloading_ = false;
    bool inWindow_ = false;
};

} // namespace pravon
