// The child window that hosts a menu view below a control: a see-through frameless window whose
// white container has a 1-point grey border and takes exactly the menu's height. The owner sizes,
// places and shows window() (as a tool window of its own window) and hides it after emptying the
// menu. Built from the interface file "MenuWindow", loaded when the window is first asked for.
// Main thread only. The window has one owner: the parent window it was made for (Qt parent
// ownership), or this controller when it was made without one; either may go first. The menu view
// belongs to the window once the window is made, and to this controller until then.
#pragma once

#include "controls/TVKMenuView.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

class QFrame;
namespace Ui {
class MenuWindow;
}

namespace pravon {

class TVKMenuWindowController {
public:
    // Takes the menu view (it becomes part of the window).
    explicit TVKMenuWindowController(TVKMenuView *menuView);
    ~TVKMenuWindowController();
    TVKMenuWindowController(const TVKMenuWindowController &) = delete;
    TVKMenuWindowController &operator=(const TVKMenuWindowController &) = delete;

    // The window, made on first use. `parent` (only on that first use) is the window it belongs to.
    // Null once that parent has destroyed it (with the menu view); view() and menuViewContainer()
    // then answer null too.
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
    QPointer<QWidget> window_;
};

} // namespace pravon
