// A read-only rich-text view whose links open in the user's browser; the first link of its text
// is the one the keyboard can focus, and whether the view may take keyboard focus is decided by a
// block. Main thread only.
// Incomplete: the link styling, hover handling and the focus ring drawn around the focused link
// come with the link and info text views; this is the least the info window needs.
#pragma once

#include <QTextBrowser>
#include <functional>

namespace pravon {

class TVKLinkTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TVKLinkTextView(QWidget *parent = nullptr);

    // Takes the first link of the text as the keyboard-focusable link.
    void applyLinkRangeToFirstFoundLink();
    QString focusableLink() const { return focusableLink_; }
    void setCanBecomeKeyViewBlock(std::function<bool()> block) { canBecomeKeyView_ = std::move(block); }
    bool canBecomeKeyView() const { return !canBecomeKeyView_ || canBecomeKeyView_(); }
    void setHorizontalFocusInset(double inset) { horizontalFocusInset_ = inset; }
    void setVerticalFocusInset(double inset) { verticalFocusInset_ = inset; }
    // Drops a pending focus request and redraws.
    void resetFocusItitiation();

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString focusableLink_;
    std::function<bool()> canBecomeKeyView_;
    double horizontalFocusInset_ = 0.0;
    double verticalFocusInset_ = 0.0;
};

} // namespace pravon
