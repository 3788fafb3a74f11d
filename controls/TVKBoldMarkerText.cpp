/*
 * Turns marked text into a plain string and a list of format ranges, then answers for a position
 * or fills a document from that list. The list's order carries the meaning: the regular format
 * over the whole text comes first and the bold ranges after it, so that they win where they
 * overlap.
 */
#include "controls/TVKBoldMarkerText.h"

#include "base/core/TVKBonjourPrinting1284DeviceID.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"

#include <QTextCursor>
#include <QTextDocument>

namespace pravon {

QTextCharFormat TVKAttributedString::formatAt(qsizetype position) const {
    QTextCharFormat format;
    // No early exit, since a later range must replace an earlier one. A range's end is exclusive,
    // and a position that no range covers gets an empty format.
    for (const QTextLayout::FormatRange &range : formats)
        if (position >= range.start && position < range.start + range.length)
            format = range.format;
    return format;
}

void TVKAttributedString::applyTo(QTextDocument &document) const {
    document.clear();
    QTextCursor cursor(&document);
    cursor.insertText(string);
    for (const QTextLayout::FormatRange &range : formats) {
        // The first call moves the cursor and its anchor to the start, the second extends the
        // selection to the end; setCharFormat then replaces the format of just that stretch.
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.format);
    }
}

TVKAttributedString com_qz_tarvik_stringBySubstitutingBoldMarker(const QString &text,
                                                                 const std::optional<QFont> &font,
                                                                 const std::optional<QFont> &boldFont,
                                                                 const std::optional<QColor> &textColor) {
    const TVKBonjourPrinting1284DeviceID::TVKBoldMarkedText marked =
        TVKBonjourPrinting1284DeviceID::com_qz_tarvik_boldMarkedText(text);
    const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
    const QColor color =
        textColor.value_or(TVKControlColorsCollection::sharedCollection().primaryTextColor());

    TVKAttributedString result;
    result.string = marked.string;
    QTextCharFormat regular;
    regular.setFont(font.value_or(fonts.descriptionRegularFont()));
    regular.setForeground(color);
    // For "Press OK now" with "OK" bold the list is {0, 12, regular}, {6, 2, bold}: formatAt(7) is
    // bold and formatAt(8) regular again.
    result.formats.append({0, int(marked.string.size()), regular});
    // Copied from the regular format to keep the text colour; only the font differs.
    QTextCharFormat bold = regular;
    bold.setFont(boldFont.value_or(fonts.descriptionBoldFont()));
    for (const auto &range : marked.boldRanges)
        result.formats.append({int(range.location), int(range.length), bold});
    return result;
}

TVKAttributedString com_qz_tarvik_descriptionBySubstitutingBoldMarker(const QString &text) {
    return com_qz_tarvik_stringBySubstitutingBoldMarker(text, std::nullopt, std::nullopt, std::nullopt);
}

} // namespace pravon
