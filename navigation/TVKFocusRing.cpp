#include "navigation/TVKFocusRing.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace pravon {

TVKFocusRing::TVKFocusRing(QWidget *window) : QWidget(window), window_(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("focusRing"));
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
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
    for (const QPointer<QWidget> &widget : std::as_const(watched_))
        if (widget)
            widget->removeEventFilter(this);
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
    for (QWidget *widget = now; widget && widget != window_; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_ << widget;
    }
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
    if (target_ && watched->isWidgetType() && watched_.contains(static_cast<QWidget *>(watched))) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        case QEvent::ParentChange:
            // Held elsewhere now: the widgets that hold it are others.
            focusChanged(target_);
            break;
        default:
            break;
        }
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
