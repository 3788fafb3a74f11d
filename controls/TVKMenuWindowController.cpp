#include "controls/TVKMenuWindowController.h"

#include "controls/TVKMenuView.h"
#include "ui_MenuWindow.h"

namespace pravon {

TVKMenuWindowController::TVKMenuWindowController(TVKMenuView *menuView) : menuView_(menuView) {}

TVKMenuWindowController::~TVKMenuWindowController() = default;

const QColor &TVKMenuWindowController::menuBorderColor() {
    static const QColor color = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    return color;
}

const QColor &TVKMenuWindowController::menuBackgroundColor() {
    static const QColor color = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
    return color;
}

QWidget *TVKMenuWindowController::window(QWidget *parent) {
    if (!window_) {
        window_ = std::make_unique<QWidget>(parent, Qt::Tool | Qt::FramelessWindowHint);
        ui_ = std::make_unique<Ui::MenuWindow>();
        ui_->setupUi(window_.get());
        windowDidLoad();
    }
    return window_.get();
}

QWidget *TVKMenuWindowController::view() {
    window();
    return ui_->view;
}

QFrame *TVKMenuWindowController::menuViewContainer() {
    window();
    return ui_->menuViewContainer;
}

void TVKMenuWindowController::windowDidLoad() {
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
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
