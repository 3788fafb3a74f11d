#include "controls/TVKLinkTextView.h"

#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKLinkTextViewDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pravon {

TVKLinkTextView::TVKLinkTextView(QWidget *parent)
    : QTextEdit(parent), urlOpener_([](const QUrl &url) { QDesktopServices::openUrl(url); }) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setMouseTracking(true);
}

TVKLinkTextView::~TVKLinkTextView() {
    watchWindow(false);
}

void TVKLinkTextView::setCanAcceptFirstResponder(bool can) {
    canAcceptFirstResponder_ = can;
    setFocusPolicy(can ? Qt::StrongFocus : Qt::NoFocus);
}

void TVKLinkTextView::setDiscardsSelection(bool discards) {
    discardsSelection_ = discards;
    setTextInteractionFlags(discards ? Qt::LinksAccessibleByMouse
                                     : Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    if (discards) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(0);
        setTextCursor(cursor);
    }
}

void TVKLinkTextView::setHorizontalFocusInset(double inset) {
    horizontalFocusInset_ = inset;
    linkFrame_.reset();
}

void TVKLinkTextView::setVerticalFocusInset(double inset) {
    verticalFocusInset_ = inset;
    linkFrame_.reset();
}

void TVKLinkTextView::setLinkRange(TVKCharacterRange range) {
    linkRange_ = range;
    linkFrame_.reset();
}

void TVKLinkTextView::applyLinkRangeToFirstFoundLink() {
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty() || fragment.length() == 0)
                continue;
            // The run goes on through the following fragments with the same address.
            qsizetype length = fragment.length();
            auto next = it;
            for (++next; !next.atEnd(); ++next) {
                const QTextCharFormat nextFormat = next.fragment().charFormat();
                if (!nextFormat.isAnchor() || nextFormat.anchorHref() != format.anchorHref())
                    break;
                length += next.fragment().length();
            }
            setLinkRange({fragment.position(), length});
            applyLinkStyle();
            return;
        }
    }
    applyLinkStyle();
}

void TVKLinkTextView::applyLinkStyle() {
    const QColor linkColor = TVKControlColorsCollection::sharedCollection().linkTextColor();
    QPalette pal = palette();
    pal.setColor(QPalette::Link, linkColor);
    setPalette(pal);
    QTextCharFormat linkFormat;
    linkFormat.setForeground(linkColor);
    linkFormat.setFont(TVKFontsCollection::sharedCollection().inlineLinkFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    linkFormat.setFontUnderline(false);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) {
                QTextCursor cursor(document());
                cursor.setPosition(it.fragment().position());
                cursor.setPosition(it.fragment().position() + it.fragment().length(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(linkFormat);
            }
    linkFrame_.reset();
}

QString TVKLinkTextView::linkValue() const {
    if (linkRange_.length == 0)
        return {};
    QTextCursor cursor(document());
    cursor.setPosition(int(linkRange_.location) + 1);
    return cursor.charFormat().anchorHref();
}

std::optional<QRect> TVKLinkTextView::linkFrame() {
    if (linkRange_.length == 0)
        return std::nullopt;
    if (linkFrame_ && boundsForLinkFrame_ == viewport()->size())
        return linkFrame_;
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QRect frame;
    QTextCursor cursor(document());
    for (qsizetype position = linkRange_.location; position <= linkRange_.location + linkRange_.length; ++position) {
        cursor.setPosition(int(position));
        frame |= cursorRect(cursor).translated(scroll);
    }
    if (frame.isEmpty())
        return std::nullopt;
    const int dx = int(horizontalFocusInset_), dy = int(verticalFocusInset_);
    linkFrame_ = frame.adjusted(dx, dy, -dx, -dy);
    boundsForLinkFrame_ = viewport()->size();
    return linkFrame_;
}

bool TVKLinkTextView::drawsFocusRing() {
    return !skipDrawingCustomization_ && firstResponder_ && (focusRequested_ || !initiateFocusByTab_) &&
           linkFrame().has_value() && !textCursor().hasSelection();
}

void TVKLinkTextView::resetFocusItitiation() {
    focusRequested_ = false;
    viewport()->update();
}

void TVKLinkTextView::openURLInSystemBrowser(const QUrl &url) {
    if (urlOpener_)
        urlOpener_(url);
}

void TVKLinkTextView::openLinkURL() {
    openLink(linkValue(), 0);
}

void TVKLinkTextView::openLink(const QString &value, qsizetype characterIndex) {
    if (delegate_ && delegate_->textViewClickedOnLink(this, value, characterIndex))
        return;
    if (value.isEmpty())
        return;
    const QUrl url(value);
    if (url.isValid())
        openURLInSystemBrowser(url);
}

void TVKLinkTextView::scrollLinkIntoView() {
    const auto frame = linkFrame();
    if (!frame)
        return;
    const QRect visible(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
    if (visible.contains(*frame))
        return;
    verticalScrollBar()->setValue(frame->top());
}

void TVKLinkTextView::watchWindow(bool watch) {
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
        watchedWindow_ = nullptr;
    }
    if (watch) {
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
}

bool TVKLinkTextView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watchedWindow_) {
        if (event->type() == QEvent::WindowDeactivate) {
            firstResponder_ = false;
            viewport()->update();
        } else if (event->type() == QEvent::WindowActivate && canBecomeKeyView()) {
            firstResponder_ = true;
            viewport()->update();
        }
    }
    return QTextEdit::eventFilter(watched, event);
}

bool TVKLinkTextView::event(QEvent *event) {
    // Tab and Backtab are taken for focus moves before keyPressEvent sees them.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            focusRequested_ = true;
    }
    return QTextEdit::event(event);
}

void TVKLinkTextView::focusInEvent(QFocusEvent *event) {
    const bool byTab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (byTab && !canBecomeKeyView()) {
        // Not a stop of the Tab loop: pass the focus on in the same direction.
        QWidget::focusNextPrevChild(event->reason() == Qt::TabFocusReason);
        return;
    }
    QTextEdit::focusInEvent(event);
    if (byTab)
        focusRequested_ = true; // the Tab that brought the focus here
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    firstResponder_ = true;
    if ((focusRequested_ || !initiateFocusByTab_) && linkRange_.length > 0)
        scrollLinkIntoView();
    viewport()->update();
    watchWindow(true);
}

void TVKLinkTextView::focusOutEvent(QFocusEvent *event) {
    QTextEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason) {
        firstResponder_ = false;
        viewport()->update();
        watchWindow(false);
    }
}

void TVKLinkTextView::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    const bool opens = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (opens && firstResponder_ && !textCursor().hasSelection() && linkRange_.length > 0) {
        openLinkURL();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TVKLinkTextView::mouseMoveEvent(QMouseEvent *event) {
    QTextEdit::mouseMoveEvent(event);
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void TVKLinkTextView::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    const QString anchor = anchorAt(at);
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !anchor.isEmpty() && !textCursor().hasSelection())
        openLink(anchor, cursorForPosition(at).position());
}

void TVKLinkTextView::paintEvent(QPaintEvent *event) {
    QTextEdit::paintEvent(event);
    if (!drawsFocusRing())
        return;
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QPainter painter(viewport());
    painter.setClipRect(viewport()->rect());
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(linkFrame()->translated(-scroll), 2, 2);
}

} // namespace pravon
