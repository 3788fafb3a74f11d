#include "controls/TVKTextViewWithInfoButton.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace pravon {

TVKTextViewWithInfoButton::TVKTextViewWithInfoButton(QWidget *parent) : QTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(3);
}

void TVKTextViewWithInfoButton::setButton(QAbstractButton *button) {
    button_ = button;
    // The view owns the button from now on, placed or not (a button set before text would
    // otherwise belong to nobody).
    adoptButton();
    placeButton();
}

void TVKTextViewWithInfoButton::adoptButton() {
    if (!button_ || button_->parentWidget() == this)
        return;
    // A widget given a new parent is hidden; one its owner had shown stays shown.
    const bool shown = !button_->isHidden();
    button_->setParent(this);
    if (shown)
        button_->show();
}

void TVKTextViewWithInfoButton::setString(const QString &text) {
    setPlainText(text);
    placeButton();
}

void TVKTextViewWithInfoButton::setCom_qz_tarvik_attributedString(const TVKAttributedString &text) {
    text.applyTo(*document());
    placeButton();
}

void TVKTextViewWithInfoButton::placeButton() {
    if (!button_ || document()->isEmpty())
        return;
    // The rectangle of the last character, in the view's coordinates.
    const int end = document()->characterCount() - 1;
    QTextCursor before(document());
    before.setPosition(std::max(0, end - 1));
    QTextCursor after(document());
    after.setPosition(end);
    const QRect start = cursorRect(before);
    const QRect stop = cursorRect(after);
    const QPoint offset = viewport()->pos();
    const QRect last = QRect(QPoint(start.left(), stop.top()), QPoint(stop.left(), stop.bottom())).translated(offset);
    const int side = last.height();
    int x = last.x() + last.width() + 3;
    int y = last.y();
    if (x + side > width()) {
        x = width() / 2 - side / 2;
        y = last.y() + last.height();
    }
    adoptButton();
    if (y + side > height())
        button_->setGeometry(QRect());
    else
        button_->setGeometry(x, y, side, side);
}

} // namespace pravon
