// A text cell of fixed preferred width: it remembers the width its control had when it was
// placed, and sizes its text for that width (wrapping lines), so that a label's height follows
// its text and not its momentary width. A width below 0.1 means none. Main thread only.
//
// No widget uses it: a word-wrapping QLabel answers heightForWidth, and Qt's layouts ask it for
// the width they give the label, so a label's height already follows its text at its laid-out
// width. It is the computation for code that sizes text itself.
#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

namespace pravon {

class TVKTextFieldCell {
public:
    qreal preferredWidth() const { return preferredWidth_; }
    void setPreferredWidth(qreal width) { preferredWidth_ = width; }
    // Takes the control's present width as the preferred width.
    void awakeWithControlWidth(qreal width) { preferredWidth_ = width; }
    // The size of `text` in `font` laid out in `bounds`, whose width is the preferred width when
    // there is one.
    QSizeF cellSizeForBounds(const QSizeF &bounds, const QString &text, const QFont &font) const;

private:
    qreal preferredWidth_ = 0;
};

} // namespace pravon
