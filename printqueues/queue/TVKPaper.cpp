/*
 * Turns a print-system paper into a TVKPaper and carries that value through a keyed archive and
 * back. Encoding and decoding must use the same key strings, because a key changed on one side
 * would no longer find its value.
 */
#include "printqueues/queue/TVKPaper.h"

#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace pravon {

TVKPaper::TVKPaper(const PrintSystemPaper &paper)
    : identifier_(paper.identifier), localizedName_(paper.localizedName), size_{paper.width, paper.height},
      margins_{paper.marginTop, paper.marginLeft, paper.marginBottom, paper.marginRight} {}

// The comparison is strict and needs all four sides: margins of 0, 0, 0 and 12 have a border, and
// so does a margin of exactly 1.0.
bool TVKPaper::isBorderless() const {
    return margins_.top < 1.0 && margins_.left < 1.0 && margins_.bottom < 1.0 && margins_.right < 1.0;
}

void TVKPaper::encodeWithCoder(KeyedArchiver &coder) const {
    coder.encodeString(QStringLiteral("identifier"), identifier_);
    coder.encodeString(QStringLiteral("localizedName"), localizedName_);
    coder.encodeDouble(QStringLiteral("width"), size_.width);
    coder.encodeDouble(QStringLiteral("height"), size_.height);
    coder.encodeDouble(QStringLiteral("marginTop"), margins_.top);
    coder.encodeDouble(QStringLiteral("marginLeft"), margins_.left);
    coder.encodeDouble(QStringLiteral("marginBottom"), margins_.bottom);
    coder.encodeDouble(QStringLiteral("marginRight"), margins_.right);
}

std::shared_ptr<TVKPaper> TVKPaper::decode(KeyedUnarchiver &coder) {
    // Size and margins have no setters, so they must be decoded into the constructor call, in the
    // field order of their structs; the two strings follow through setters.
    auto paper = std::make_shared<TVKPaper>(
        TVKPaperSize{coder.decodeDouble(QStringLiteral("width")), coder.decodeDouble(QStringLiteral("height"))},
        TVKPaperMargins{coder.decodeDouble(QStringLiteral("marginTop")), coder.decodeDouble(QStringLiteral("marginLeft")),
                        coder.decodeDouble(QStringLiteral("marginBottom")),
                        coder.decodeDouble(QStringLiteral("marginRight"))});
    paper->setIdentifier(coder.decodeString(QStringLiteral("identifier")));
    paper->setLocalizedName(coder.decodeString(QStringLiteral("localizedName")));
    return paper;
}

void TVKPaper::registerCodingClasses() {
    CodingRegistry::registerClass<TVKPaper>(ClassName);
}

} // namespace pravon
