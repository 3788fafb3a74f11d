/*
 * Keeps the accessible description in step with the state and lets mouse events pass through to
 * the widgets beneath.
 */
#include "controls/TVKProgressIndicatorContainer.h"

#include "platform/foundation/Bundle.h"

namespace pravon {

TVKProgressIndicatorContainer::TVKProgressIndicatorContainer(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(roleName());
    // Uses the initial state_ of 0, so the description is set before any setState call.
    setAccessibleDescription(roleDescription());
}

void TVKProgressIndicatorContainer::setState(unsigned state) {
    // Stored first, because roleDescription reads state_.
    state_ = state;
    setAccessibleDescription(roleDescription());
}

QString TVKProgressIndicatorContainer::roleDescription() const {
    const char *key = nullptr;
    switch (state_) {
    case 0: key = "Not Started"; break;
    case 1: key = "In Progress"; break;
    case 2: key = "Completed"; break;
    default: return {};
    }
    return Bundle::mainBundle().localizedString(QString::fromLatin1(key), {}, QStringLiteral("Accessibility"));
}

} // namespace pravon
