// Text with "<b>" markers as attributed text for the screens: the plain text with a regular font
// and a text colour over all of it and a bold font over each marked range. The defaults are the
// control kit's description fonts and its primary text colour. Main thread (the font and colour
// tables are main-thread objects).
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <optional>

class QTextDocument;

namespace pravon {

// A string with its character formats, in the order they apply (later ranges over earlier).
struct TVKAttributedString {
    QString string;
    QList<QTextLayout::FormatRange> formats;

    // The format in effect at `position`: the last range that covers it.
    QTextCharFormat formatAt(qsizetype position) const;
    // Fills `document` with the text in its formats.
    void applyTo(QTextDocument &document) const;
};

// Markers as com_qz_tarvik_boldMarkedText reads them. A font or colour that is not given is the
// default above.
TVKAttributedString com_qz_tarvik_stringBySubstitutingBoldMarker(const QString &text,
                                                                 const std::optional<QFont> &font,
                                                                 const std::optional<QFont> &boldFont,
                                                                 const std::optional<QColor> &textColor);
// The same with all three defaults.
TVKAttributedString com_qz_tarvik_descriptionBySubstitutingBoldMarker(const QString &text);

} // namespace pravon
