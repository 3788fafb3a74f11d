// A read-only rich-text view with one keyboard-reachable link (the first link of its text): while
// the view has the focus it draws a focus ring around the link itself and opens it on Return,
// keypad Enter or space (when nothing is selected); a click on a link opens that link. Opening
// asks the delegate first and otherwise hands the address to the URL opener (the system browser
// by default). With initiateFocusByTab on, the ring and the scrolling to the link wait until the
// focus came or moved by Tab. Whether Tab may stop at the view is decided by a block (no block:
// it may not); whether it takes the focus at all by canAcceptFirstResponder.
//
// Main thread only. The delegate is not owned; the view watches its window's activation while it
// has the focus.
#pragma once

#include <QRect>
#include <QTextEdit>
#include <QUrl>
#include <functional>
#include <optional>

namespace pravon {

class TVKLinkTextViewDelegate;

// A range of characters of a text: its start and length (length 0: none).
struct TVKCharacterRange {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const TVKCharacterRange &) const = default;
};

class TVKLinkTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit TVKLinkTextView(QWidget *parent = nullptr);
    ~TVKLinkTextView() override;

    // Takes the first run of the text that carries a link as the link range (keeps the earlier
    // range when there is none), then applies the link style.
    void applyLinkRangeToFirstFoundLink();
    // Link colour and font of the kit, no underline, a pointing hand over links.
    void applyLinkStyle();
    TVKCharacterRange linkRange() const { return linkRange_; }
    void setLinkRange(TVKCharacterRange range);
    // The link's rectangle in document coordinates, grown by the negated focus insets; none
    // without a link. Cached for the present size of the view.
    std::optional<QRect> linkFrame();
    // The link's address (empty without a link).
    QString linkValue() const;
    // Opens the link: the delegate first, then the URL opener.
    void openLinkURL();
    void openURLInSystemBrowser(const QUrl &url);

    TVKLinkTextViewDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKLinkTextViewDelegate *delegate) { delegate_ = delegate; }
    // What opens addresses (QDesktopServices by default).
    void setURLOpener(std::function<void(const QUrl &)> opener) { urlOpener_ = std::move(opener); }

    double horizontalFocusInset() const { return horizontalFocusInset_; }
    void setHorizontalFocusInset(double inset);
    double verticalFocusInset() const { return verticalFocusInset_; }
    void setVerticalFocusInset(double inset);
    bool isFirstResponder() const { return firstResponder_; }
    bool isFocusRequested() const { return focusRequested_; }
    bool initiateFocusByTab() const { return initiateFocusByTab_; }
    void setInitiateFocusByTab(bool byTab) { initiateFocusByTab_ = byTab; }
    bool canAcceptFirstResponder() const { return canAcceptFirstResponder_; }
    void setCanAcceptFirstResponder(bool can);
    void setCanBecomeKeyViewBlock(std::function<bool()> block) { canBecomeKeyViewBlock_ = std::move(block); }
    std::function<bool()> canBecomeKeyViewBlock() const { return canBecomeKeyViewBlock_; }
    bool canBecomeKeyView() const { return canBecomeKeyViewBlock_ && canBecomeKeyViewBlock_(); }
    bool discardsSelection() const { return discardsSelection_; }
    void setDiscardsSelection(bool discards);
    bool drawWithBitmapContext() const { return drawWithBitmapContext_; }
    void setDrawWithBitmapContext(bool bitmap) { drawWithBitmapContext_ = bitmap; }
    bool skipDrawingCustomization() const { return skipDrawingCustomization_; }
    void setSkipDrawingCustomization(bool skip) { skipDrawingCustomization_ = skip; }
    // Whether the ring around the link is drawn now.
    bool drawsFocusRing();
    // Clears the focus request and redraws.
    void resetFocusItitiation();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void openLink(const QString &value, qsizetype characterIndex);
    void scrollLinkIntoView();
    void watchWindow(bool watch);

    TVKCharacterRange linkRange_;
    std::optional<QRect> linkFrame_;
    QSize boundsForLinkFrame_;
    TVKLinkTextViewDelegate *delegate_ = nullptr;
    std::function<void(const QUrl &)> urlOpener_;
    std::function<bool()> canBecomeKeyViewBlock_;
    QWidget *watchedWindow_ = nullptr;
    QPoint pressPosition_;
    double horizontalFocusInset_ = 0;
    double verticalFocusInset_ = 0;
    bool firstResponder_ = false;
    bool focusRequested_ = false;
    bool initiateFocusByTab_ = false;
    bool canAcceptFirstResponder_ = false;
    bool discardsSelection_ = false;
    bool drawWithBitmapContext_ = false;
    bool skipDrawingCustomization_ = false;
};

} // namespace pravon
