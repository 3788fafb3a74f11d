/*
 * Composes a sentence with a link word in it and passes clicks on that word to a delegate.
 * setFormat() does the work in order: normalise the format, insert the localised word, resolve the
 * bold markers, find the word's final position, then fill the document and format that range as a
 * link. The link view reports back through textViewClickedOnLink().
 */
#include "controls/TVKMoreInfoView.h"

#include "controls/TVKBoldMarkerText.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKLinkTextView.h"
#include "controls/TVKMoreInfoViewDelegate.h"
#include "platform/foundation/Bundle.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace pravon {

TVKMoreInfoView::TVKMoreInfoView(QWidget *parent) : QWidget(parent), linkTextView_(new TVKLinkTextView) {
    linkTextView_->applyLinkStyle();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(linkTextView_);
    linkTextView_->setDelegate(this);
    linkTextView_->setFrameShape(QFrame::NoFrame);
    linkTextView_->viewport()->setAutoFillBackground(false);
    linkTextView_->setAttribute(Qt::WA_TranslucentBackground);
    linkTextView_->setDiscardsSelection(true);
}

TVKMoreInfoView::~TVKMoreInfoView() {
    // The link view is a child and outlives this destructor's body, so it must not keep a delegate
    // that is already half destroyed.
    linkTextView_->setDelegate(nullptr);
}

QString TVKMoreInfoView::linkAddress() {
    const QString configured = Bundle::mainBundle().infoValue(QStringLiteral("TVKMoreInfoLinkAddress")).toString();
    return configured.isEmpty() ? QStringLiteral("https://www.example.com/") : configured;
}

void TVKMoreInfoView::setCanBecomeKeyViewBlock(std::function<bool()> block) {
    linkTextView_->setCanBecomeKeyViewBlock(std::move(block));
}

std::function<bool()> TVKMoreInfoView::canBecomeKeyViewBlock() const {
    return linkTextView_->canBecomeKeyViewBlock();
}

void TVKMoreInfoView::setFormat(const std::optional<QString> &format) {
    if (!format) {
        linkTextView_->clear();
        linkTextView_->setLinkRange({});
        // Forgetting the format lets the same sentence be set again later without being taken for
        // a repeat.
        format_.reset();
        return;
    }
    QString withPlaceholder = *format;
    // "Saves time" becomes "Saves time %@". The comparison below uses this completed form, so both
    // spellings count as the same format.
    if (!withPlaceholder.contains(QLatin1String("%@")))
        withPlaceholder += QStringLiteral(" %@");
    if (format_ && *format_ == withPlaceholder)
        return;
    format_ = withPlaceholder;

    const QString word = Bundle::mainBundle().localizedString(QStringLiteral("More..."));
    const qsizetype placeholder = withPlaceholder.indexOf(QLatin1String("%@"));
    QString text = withPlaceholder;
    // Only the first placeholder is replaced; a later "%@" stays in the text as it is.
    text.replace(placeholder, 2, word);
    TVKAttributedString attributed = com_qz_tarvik_descriptionBySubstitutingBoldMarker(text);
    // The word's place in the text without markers: search from the marker-free prefix length.
    const QString prefix = com_qz_tarvik_descriptionBySubstitutingBoldMarker(withPlaceholder.left(placeholder)).string;
    // The sentence may contain the word itself. In "More... speed? %@", with the word left in
    // English, a search from 0 would hit the start; the prefix is 15 long, so the link starts at
    // 15.
    const qsizetype wordStart = attributed.string.indexOf(word, prefix.size());

    QTextDocument *document = linkTextView_->document();
    document->clear();
    attributed.applyTo(*document);
    // If the word is not found, the sentence is shown without link formatting.
    if (wordStart >= 0) {
        QTextCursor cursor(document);
        cursor.setPosition(int(wordStart));
        // Keeping the anchor selects the word, 15 to 22 in the example above.
        cursor.setPosition(int(wordStart + word.size()), QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(linkAddress());
        link.setFontUnderline(false);
        // Only properties set explicitly on the link font are merged, so the rest of the word's
        // formatting is kept.
        link.setFont(TVKFontsCollection::sharedCollection().inlineLinkFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
        cursor.mergeCharFormat(link);
        linkTextView_->setLinkRange({wordStart, word.size()});
    }
    linkTextView_->applyLinkStyle();
    linkTextView_->setReadOnly(true);
    linkTextView_->document()->setDocumentMargin(5);
    linkTextView_->setHorizontalFocusInset(-1);
    linkTextView_->setVerticalFocusInset(-1);
}

bool TVKMoreInfoView::textViewClickedOnLink(TVKLinkTextView *, const QString &, qsizetype) {
    if (delegate_)
        delegate_->moreInfoViewDidRequestMoreInfo(this);
    // True even without a delegate: the click counts as handled either way.
    return true;
}

} // namespace pravon
