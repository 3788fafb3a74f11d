// A scroll bar that announces every hit on it: each mouse press, release, move and wheel event
// that reaches it is first posted as the notification
// "TVKLowResolutionPrivateScrollerNotification" (object: the scroller, no user information) on
// the default notification centre, then handled as usual. Main thread only.
#pragma once

#include <QScrollBar>
#include <QString>

namespace pravon {

class TVKLowResolutionPrivateScroller : public QScrollBar {
    Q_OBJECT
public:
    static inline const QString Notification = QStringLiteral("TVKLowResolutionPrivateScrollerNotification");

    explicit TVKLowResolutionPrivateScroller(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};

} // namespace pravon
