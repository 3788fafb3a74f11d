// The child window that hosts a menu view below a control: a see-through frameless window whose
// white container has a 1-point grey border and takes exactly the menu's height. The owner sizes,
// places and shows window() (as a tool window of its own window) and hides it after emptying the
// menu. Built from the interface file "MenuWindow", loaded when the window is first asked for.
// Main thread only; owns the window and, through it, the menu view.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

class QFrame;
namespace Ui {
class MenuWindow;
}

namespace pravon {

class TVKMenuView;

class TVKMenuWindowController {
public:
    // Takes the menu view (it becomes part of the window).
    explicit TVKMenuWindowController(TVKMenuView *menuView);
    ~TVKMenuWindowController();
    TVKMenuWindowController(const TVKMenuWindowController &) = delete;
    TVKMenuWindowController &operator=(const TVKMenuWindowController &) = delete;

    // The window, made on first use. `parent` (only on that first use) is the window it belongs to.
    QWidget *window(QWidget *parent = nullptr);
    TVKMenuView *menuView() const { return menuView_; }
    QWidget *view();
    QFrame *menuViewContainer();

    static const QColor &menuBorderColor();
    static const QColor &menuBackgroundColor();

private:
    void windowDidLoad();

    QPointer<TVKMenuView> menuView_;
    std::unique_ptr<Ui::MenuWindow> ui_;
    std::unique_ptr<QWidget> window_;
};

} // namespace pravon
