// The list window of a styled pop-up: a frameless window that does not take the focus, attached
// to the pop-up's window, hanging below the pop-up (its top 3 points above the pop-up's bottom,
// left edges aligned, as wide as the pop-up, at most 210 points of content high, scrolling
// beyond), one row per title, as high as the pop-up, with a 2-point dark grey border. While it
// is shown it takes the navigation keys of the whole application (arrows, Return, Enter,
// space, Escape, Tab); the pointer highlights the row under it and a press of the left button
// on a row chooses it. Main thread only; owns its window, its monitors and the titles; the
// pop-up and the delegate are not owned.
#pragma once

#include "controls/TVKScrollableMenuWindowControllerDelegate.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QKeyEvent;
class QListView;
class QMouseEvent;
class QStringListModel;

namespace pravon {

class TVKScrollableMenuWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int MaximumContentHeight = 210;
    // How far the list's top lies above the pop-up's bottom edge.
    static constexpr int Overlap = 3;
    static constexpr int BorderWidth = 2;

    explicit TVKScrollableMenuWindowController(QWidget *parentPopup);
    ~TVKScrollableMenuWindowController() override;

    static QColor hoverStateBorderColor();

    QWidget *parentPopup() const { return parentPopup_; }
    TVKScrollableMenuWindowControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKScrollableMenuWindowControllerDelegate *delegate) { delegate_ = delegate; }

    // The list window, made on first need.
    QWidget *window();
    QListView *tableView();
    QStringList titles() const;
    // The highlighted row, -1 for none.
    int highlightedRow() const;
    // Moves the highlight; while the window is shown, a screen reader is told the newly
    // highlighted row (focus and selection events for the list's row).
    void setHighlightedRow(int row);

    // Shows these titles, no row highlighted, and sizes and places the window below the pop-up
    // (see placeList); installs the key monitor.
    void updateMenuWithItems(const QStringList &titles);
    // Where the list of `height` goes for a pop-up at `popup` (global coordinates) within the
    // screen's `available` area: below the pop-up; above it when it does not fit below and there
    // is more room above; cut to the room it gets (it scrolls) and moved sideways into the area.
    static QRect placeList(const QRect &popup, int height, const QRect &available);
    // Removes the monitors and every title.
    void prepareForDisappearing();

    // The list's handling of a key (whether it used it); nothing while the window is hidden.
    bool handleKeyDown(QKeyEvent *event);
    // Chooses the row under a press of the left button at `viewportPosition`; whether it did.
    bool handleMouseDownEvent(const QPoint &viewportPosition);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadWindow();
    void addKeyDownMonitorIfNeeded();
    void removeKeyDownMonitor();
    void tellSelected(int row);
    void tellCloseRequest();

    QPointer<QWidget> parentPopup_;
    TVKScrollableMenuWindowControllerDelegate *delegate_ = nullptr;
    QPointer<QWidget> window_;
    QPointer<QListView> tableView_;
    QPointer<QWidget> viewport_;
    QStringListModel *menuItemsArrayController_ = nullptr;
    bool keyDownMonitor_ = false;
};

} // namespace pravon
