/*
 * Supplies navigation tests with log entries, label views and numbered child screens, whose text
 * shows which screen did what.
 */
#include "tests/support/screens/RecordingScreen.h"

#include <QLabel>

namespace pravon::test {

QWidget *RecordingScreen::loadView() {
    if (!hasView_)
        return nullptr;
    auto *label = new QLabel(QString::fromStdString(name_));
    label->setObjectName(QString::fromStdString(name_));
    return label;
}

// An animated appearance of screen "a" is logged as "a:didAppear+".
void RecordingScreen::record(const char *hook, bool animated) {
    if (log_)
        log_->push_back(name_ + ":" + hook + (animated ? "+" : ""));
}

TVKNavigationChildControllerPtr RecordingFactory::makeChildController() {
    // Counted before naming, so factory "f" makes "f#1" first.
    ++made;
    return TVKNavigationChildController::make<RecordingScreen>(name_ + "#" + std::to_string(made));
}

std::string screenName(const TVKNavigationChildControllerPtr &screen) {
    auto *recording = dynamic_cast<RecordingScreen *>(screen.get());
    return recording ? recording->name() : std::string(screen ? "other" : "none");
}

} // namespace pravon::test
