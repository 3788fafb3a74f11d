// A read-only text view that places an info button right after the last character of its text,
// 3 points from it and as high as that character's line; when that does not fit the width, the
// button goes centred onto the next line, and when that line does not fit the height either it
// gets an empty frame. The view only places the button: whether it shows is its owner's call
// (an owner shows it only while there is more to tell), and the view keeps it across text
// changes. Main thread only; setButton makes the button the view's child (the view owns it, and
// a button set before it).
#pragma once

#include "controls/TVKBoldMarkerText.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTextEdit>

namespace pravon {

class TVKTextViewWithInfoButton : public QTextEdit {
    Q_OBJECT
public:
    explicit TVKTextViewWithInfoButton(QWidget *parent = nullptr);

    QAbstractButton *button() const { return button_; }
    void setButton(QAbstractButton *button);
    // Replaces the text (plain), then places the button.
    void setString(const QString &text);
    // Replaces the text (with its formats), then places the button.
    void setCom_qz_tarvik_attributedString(const TVKAttributedString &text);
    QTextDocument *com_qz_tarvik_attributedString() const { return document(); }
    // Places the button again (nothing without text or button).
    void placeButton();

private:
    // Makes the button the view's child again when it is not, keeping it shown or hidden.
    void adoptButton();

    QPointer<QAbstractButton> button_;
};

} // namespace pravon
