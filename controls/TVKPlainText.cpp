#include "controls/TVKPlainText.h"

#include <QTextDocument>

namespace pravon::TVKPlainText {

QString buttonTitle(const QString &text) {
    QString title = text;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString toolTip(const QString &text) {
    if (text.isEmpty())
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace pravon::TVKPlainText
