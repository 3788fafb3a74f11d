/*
 * Works on a clone, so the caller's document is untouched. adjusted first records the runs, then
 * tries to apply the style fonts; only when no run carried a known style does a second pass
 * enlarge the fonts and line heights. Both passes change formats and never the text, which keeps
 * the recorded positions valid throughout.
 */
#include "screens/websetup/TVKInformativeText.h"

#include "websetup/plugins/IKytoTaskController.h"

#include <QFontDatabase>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <optional>
#include <vector>

namespace pravon {

namespace {

// A size of zero or less leaves the system font at its default size; adjusted relies on this for
// runs without a size.
QFont systemFontOfSize(double pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    return font;
}

QFont namedFontOr(const QString &family, bool bold, double pointSize) {
    QFont font = QFontDatabase::families().contains(family) ? QFont(family) : systemFontOfSize(pointSize);
    // Set for both outcomes, since a font made from the family name alone has only a default size.
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

QFont TVKInformativeText::titleFont() {
    return namedFontOr(QStringLiteral("Helvetica Neue"), true, 16);
}

QFont TVKInformativeText::primaryFont() {
    return namedFontOr(QStringLiteral("Helvetica Neue"), false, 14);
}

std::unique_ptr<QTextDocument> TVKInformativeText::adjusted(const QTextDocument &text) {
    std::unique_ptr<QTextDocument> adjusted(text.clone());
    if (adjusted->isEmpty())
        return adjusted;
    // The runs as they were before any edit (an edit may merge or split fragments).
    struct Run {
        int start, length;
        QTextCharFormat format;
        QTextBlock block;
    };
    std::vector<Run> runs;
    for (QTextBlock block = adjusted->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextFragment fragment = it.fragment(); fragment.isValid())
                runs.push_back({fragment.position(), fragment.length(), fragment.charFormat(), block});

    QTextCursor cursor(adjusted.get());
    cursor.beginEditBlock();
    bool styled = false;
    for (const Run &run : runs) {
        const QString style = run.format.property(IKytoTaskViewHost::TextStyleProperty).toString();
        std::optional<QFont> font;
        if (style == IKytoTaskViewHost::TitleTextStyle)
            font = titleFont();
        else if (style == IKytoTaskViewHost::PrimaryTextStyle)
            font = primaryFont();
        // A run with no style or an unknown one keeps its format if another run is styled; if none
        // is, it is enlarged below.
        if (!font)
            continue;
        styled = true;
        cursor.setPosition(run.start);
        cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        // All font properties are set, so the merge also replaces the run's own weight and
        // italics; properties outside the font, such as colours, stay.
        format.setFont(*font, QTextCharFormat::FontPropertiesAll);
        cursor.mergeCharFormat(format);
    }
    if (!styled) {
        QSet<int> blocksDone;
        for (const Run &run : runs) {
            const double size =
                run.format.hasProperty(QTextFormat::FontPointSize) ? run.format.fontPointSize() : 0.0;
            cursor.setPosition(run.start);
            cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            // 12 points become 14.76, rounded up to 15; a missing size stays 0 and selects the
            // default.
            format.setFont(systemFontOfSize(std::ceil(size * Scale)), QTextCharFormat::FontPropertiesAll);
            cursor.mergeCharFormat(format);
            // The paragraph's line-height multiple, once per paragraph, from its own style.
            if (blocksDone.contains(run.block.blockNumber()))
                continue;
            // The format is read live from the block, so a second run of the same paragraph would
            // scale it again: 500 percent becomes 600, then 700.
            blocksDone.insert(run.block.blockNumber());
            QTextBlockFormat blockFormat = run.block.blockFormat();
            if (blockFormat.lineHeightType() != QTextBlockFormat::ProportionalHeight)
                continue;
            // 150 percent gives 1.845, so 1 and 100 percent; 50 percent gives 0.615, so 0 and
            // single spacing.
            const double multiple = std::floor(blockFormat.lineHeight() / 100.0 * Scale);
            if (multiple > 0)
                blockFormat.setLineHeight(multiple * 100.0, QTextBlockFormat::ProportionalHeight);
            else
                blockFormat.setLineHeight(0, QTextBlockFormat::SingleHeight);
            QTextCursor blockCursor(run.block);
            // Replaces the whole block format; as it is an edited copy of the paragraph's own,
            // alignment and margins survive.
            blockCursor.setBlockFormat(blockFormat);
        }
    }
    cursor.endEditBlock();
    return adjusted;
}

} // namespace pravon
