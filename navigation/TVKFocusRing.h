// The keyboard focus of a window made visible: a ring in the highlight colour drawn around the
// control that has the focus, from the user's first key in that window on (Tab, Space, an arrow,
// a mnemonic: whoever uses the keyboard sees where the next key goes). Text fields show their own
// focus and get no ring. The ring follows the control as it, or a widget that holds it (a step's
// content sliding in), moves, resizes or hides, and takes no mouse events.
//
// Main thread only. The ring is a child widget of the window it watches, laid over the control;
// it ends with the window.
#pragma once

#include <QPointer>
#include <QWidget>

namespace pravon {

class TVKFocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int Margin = 3;
    static constexpr int Width = 2;

    explicit TVKFocusRing(QWidget *window);

    // The control the ring is drawn around; null while it is hidden.
    QWidget *target() const { return target_; }
    // Whether a control gets a ring when it has the keyboard focus.
    static bool wantsRing(const QWidget *widget);
    // Whether the widget is a control that takes keys (a button, a text field, a list, a pop-up,
    // a tab bar, a slider), as opposed to a container of controls (a plain widget or frame, a
    // scroll area, a stack or group of pages) that can hold the focus but does nothing with a key.
    static bool takesKeys(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void focusChanged(QWidget *now);
    // A key reached the window: the focus shows from now on.
    void keyPressed();
    void follow();

    void unwatch();

    QPointer<QWidget> window_;
    QPointer<QWidget> target_;
    // The target and the widgets that hold it, below the window: their moves move the target.
    QList<QPointer<QWidget>> watched_;
};

} // namespace pravon
