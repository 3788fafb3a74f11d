#include "navigation/TVKFocusRing.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

namespace pravon {

TVKFocusRing::TVKFocusRing(QWidget *window) : QWidget(window), window_(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("focusRing"));
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
    // Keys go to the focused control, not to the window: the application sees each first.
    qApp->installEventFilter(this);
}

bool TVKFocusRing::takesKeys(const QWidget *widget) {
    if (!widget || !(widget->focusPolicy() & Qt::TabFocus))
        return false;
    if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
        qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget) ||
        qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget) ||
        qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QTabBar *>(widget) ||
        qobject_cast<const QAbstractItemView *>(widget))
        return true;
    if (qobject_cast<const QScrollArea *>(widget) || qobject_cast<const QStackedWidget *>(widget) ||
        qobject_cast<const QTabWidget *>(widget) || qobject_cast<const QSplitter *>(widget) ||
        (qobject_cast<const QGroupBox *>(widget) && !static_cast<const QGroupBox *>(widget)->isCheckable()) ||
        widget->metaObject() == &QWidget::staticMetaObject || widget->metaObject() == &QFrame::staticMetaObject)
        return false;
    // A control of its own kind (the program's tile row, a link text): a container holds
    // controls that Tab reaches on their own.
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    for (const QWidget *child : inside)
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(widget) && child->focusProxy() != widget)
            return false;
    return true;
}

void TVKFocusRing::keyPressed() {
    if (!window_ || window_->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    window_->setAttribute(Qt::WA_KeyboardFocusChange);
    if (QWidget *focus = window_->focusWidget(); focus && focus == QApplication::focusWidget())
        focusChanged(focus);
}

bool TVKFocusRing::wantsRing(const QWidget *widget) {
    if (!widget || !(widget->focusPolicy() & Qt::TabFocus))
        return false;
    // Text fields and editors draw their own focus (a highlighted frame). A list gets the ring
    // around it: it shows no focus of its own until a row is current.
    return !qobject_cast<const QLineEdit *>(widget) && !qobject_cast<const QTextEdit *>(widget) &&
           !qobject_cast<const QPlainTextEdit *>(widget) && !qobject_cast<const QAbstractSpinBox *>(widget);
}

void TVKFocusRing::unwatch() {
    watched_.clear();
}

void TVKFocusRing::focusChanged(QWidget *now) {
    unwatch();
    target_ = nullptr;
    if (!window_ || !now || now->window() != window_ || now == window_ || !wantsRing(now) ||
        !window_->testAttribute(Qt::WA_KeyboardFocusChange)) {
        hide();
        return;
    }
    target_ = now;
    // Their moves reach the application-wide filter.
    for (QWidget *widget = now; widget && widget != window_; widget = widget->parentWidget())
        watched_ << widget;
    follow();
}

void TVKFocusRing::follow() {
    if (!target_ || !target_->isVisible() || !target_->hasFocus()) {
        hide();
        return;
    }
    const QRect frame(target_->mapTo(window_, QPoint(0, 0)), target_->size());
    setGeometry(frame.adjusted(-Margin, -Margin, Margin, Margin));
    show();
    raise();
    update();
}

bool TVKFocusRing::eventFilter(QObject *watched, QEvent *event) {
    // The filter sees every event of the application: the type is read first.
    switch (event->type()) {
    case QEvent::KeyPress:
        if (window_ && !window_->testAttribute(Qt::WA_KeyboardFocusChange) && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == window_)
            keyPressed();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (target_ && watched->isWidgetType() && watched_.contains(static_cast<QWidget *>(watched)))
            follow();
        break;
    case QEvent::ParentChange:
        // Held elsewhere now: the widgets that hold it are others.
        if (target_ && watched->isWidgetType() && watched_.contains(static_cast<QWidget *>(watched)))
            focusChanged(target_);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TVKFocusRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), Width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = Width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
}

} // namespace pravon
