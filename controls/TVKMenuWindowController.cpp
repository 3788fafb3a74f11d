/*
 * Creates the menu's host window on first request and settles who deletes what. The guarded window
 * pointer and the interface object together encode three states: neither set means not made yet,
 * both set means alive, and the interface object alone means the parent has destroyed the window.
 */
#include "controls/TVKMenuWindowController.h"

#include "controls/TVKMenuView.h"
#include "ui_MenuWindow.h"

namespace pravon {

TVKMenuWindowController::TVKMenuWindowController(TVKMenuView *menuView) : menuView_(menuView) {}

TVKMenuWindowController::~TVKMenuWindowController() {
    if (window_) {
        // A window with a parent is left to that parent; a parentless one is deleted here, taking
        // the menu view with it.
        if (!window_->parent())
            delete window_.data();
    } else if (!ui_ && menuView_ && !menuView_->parent()) {
        delete menuView_.data(); // never placed in a window
    }
}

const QColor &TVKMenuWindowController::menuBorderColor() {
    static const QColor color = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    return color;
}

const QColor &TVKMenuWindowController::menuBackgroundColor() {
    static const QColor color = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
    return color;
}

QWidget *TVKMenuWindowController::window(QWidget *parent) {
    // Testing both keeps a destroyed window from being made again.
    if (!window_ && !ui_) {
        window_ = new QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        ui_ = std::make_unique<Ui::MenuWindow>();
        ui_->setupUi(window_);
        windowDidLoad();
    }
    return window_;
}

QWidget *TVKMenuWindowController::view() {
    // If this is the first request, the window is made without a parent, so call window(parent)
    // beforehand when it should have one.
    return window() ? ui_->view : nullptr;
}

QFrame *TVKMenuWindowController::menuViewContainer() {
    return window() ? ui_->menuViewContainer : nullptr;
}

void TVKMenuWindowController::windowDidLoad() {
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    // The style rule selects by this name, which keeps the border off other frames inside the
    // container. The grey of 0.8 becomes #cccccc.
    ui_->menuViewContainer->setObjectName(QStringLiteral("menuViewContainer"));
    ui_->menuViewContainer->setStyleSheet(QStringLiteral("QFrame#menuViewContainer { background: %1; border: 1px solid %2; }")
                                              .arg(menuBackgroundColor().name(), menuBorderColor().name()));
    if (menuView_) {
        // The owner chooses the width; the height is the menu's own.
        menuView_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        ui_->containerLayout->addWidget(menuView_);
    }
}

} // namespace pravon
