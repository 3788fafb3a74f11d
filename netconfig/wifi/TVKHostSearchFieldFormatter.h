// Formatter of the device search field: any text of at most maxTextLength characters; a long
// text pasted at the end is cut to that length, an over-long insertion elsewhere is refused.
// Main thread; owns nothing.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace pravon {

class TVKHostSearchFieldFormatter {
public:
    struct Range {
        qsizetype location = 0;
        qsizetype length = 0;
    };

    std::optional<QString> stringForObjectValue(const QVariant &value) const;
    // The string itself; always true.
    bool getObjectValue(QVariant *objectValue, const QString &string,
                        QString *errorDescription = nullptr) const;
    // Accepts a text of at most maxTextLength(); otherwise refuses it, offers the cut text in
    // `partialString` when the edit is at the end of the previous text (see the source), and
    // makes the proposed selection empty at a position of at most maxTextLength().
    bool isPartialStringValid(QString *partialString, Range *proposedSelectedRange,
                              const QString &originalString, Range originalSelectedRange,
                              QString *errorDescription = nullptr) const;
    qsizetype maxTextLength() const { return 255; }
};

} // namespace pravon
