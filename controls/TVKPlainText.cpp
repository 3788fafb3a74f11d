#include "controls/TVKPlainText.h"

#include <QTextDocument>

namespace pravon::TVKPlainText {

QString buttonTitle(const QString &text) {
    QString title = text;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString toolTip(const QString &text) {
    // A tip is rich text only when it looks like markup: only such a text needs escaping.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace pravon::TVKPlainText
