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

void TVKFocusRing::focusChanged(QWidget *now) {
    if (target_)
        target_->removeEventFilter(this);
    target_ = nullptr;
    if (!window_ || !now || now->window() != window_ || now == window_ || !wantsRing(now) ||
        !window_->testAttribute(Qt::WA_KeyboardFocusChange)) {
        hide();
        return;
    }
    target_ = now;
    target_->installEventFilter(this);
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
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            follow();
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
