/*
 * Runs a spinner from two conditions, reloading and being shown. Each can change first, so both
 * the setter and the event handler store their own flag and then consult the other's. The spinner
 * changes only when the pair calls for it.
 */
#include "controls/TVKStatusMenuItemView.h"

#include "controls/TVKProgressIndicator.h"
#include "controls/TVKStatusAccessoryView.h"

#include <QEvent>

namespace pravon {

TVKStatusMenuItemView::TVKStatusMenuItemView(QWidget *parent)
    : TVKMenuItemView(accessoryViewWithWidth(10), new TVKStatusAccessoryView, parent) {
    statusAccessory()->progressIndicator()->hide();
    updateLook();
}

std::shared_ptr<TVKStatusMenuItemView> TVKStatusMenuItemView::itemView() {
    return std::make_shared<TVKStatusMenuItemView>();
}

TVKStatusAccessoryView *TVKStatusMenuItemView::statusAccessory() const {
    // The cast relies on the constructor having passed a TVKStatusAccessoryView as the right
    // accessory.
    return static_cast<TVKStatusAccessoryView *>(rightAccessoryView());
}

void TVKStatusMenuItemView::setReloading(bool reloading) {
    if (reloading_ == reloading)
        return;
    reloading_ = reloading;
    // While the line is hidden only the flag changes; the next show event reads it and starts the
    // spinner.
    if (!inWindow_)
        return;
    if (reloading_)
        startAnimationAndShow();
    else
        stopAnimationAndHide();
}

void TVKStatusMenuItemView::startAnimationAndShow() {
    TVKProgressIndicator *spinner = statusAccessory()->progressIndicator();
    spinner->show();
    spinner->setState(1);
    spinner->startAnimating();
}

void TVKStatusMenuItemView::stopAnimationAndHide() {
    TVKProgressIndicator *spinner = statusAccessory()->progressIndicator();
    spinner->hide();
    spinner->stopAnimating();
}

bool TVKStatusMenuItemView::event(QEvent *event) {
    // "In a window" is a shown item: a widget is always in some window, so the spinner follows
    // the item being shown and hidden.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        const bool inWindow = event->type() == QEvent::Show;
        // Repeated show or hide events of the same kind must not restart or stop the spinner
        // again.
        if (inWindow != inWindow_) {
            inWindow_ = inWindow;
            if (reloading_) {
                if (inWindow_)
                    startAnimationAndShow();
                else
                    stopAnimationAndHide();
            }
        }
    }
    // The base class still receives every event, including those handled above.
    return TVKMenuItemView::event(event);
}

} // namespace pravon
