#include "base/core/TVKObjCFormat.h"

namespace pravon {

QString TVKObjCFormat(const QString &format, const QStringList &arguments) {
    QString out;
    out.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        const QChar d = format.at(i + 1);
        if (d == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
        } else if (d == QLatin1Char('@')) {
            out.append(arguments.value(next++));
            ++i;
        } else if (d.isDigit()) {
            qsizetype j = i + 1;
            while (j < format.size() && format.at(j).isDigit())
                ++j;
            if (j + 1 < format.size() && format.at(j) == QLatin1Char('$') && format.at(j + 1) == QLatin1Char('@')) {
                const int position = format.mid(i + 1, j - i - 1).toInt();
                out.append(arguments.value(position - 1));
                i = j + 1;
            } else {
                out.append(c);
            }
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace pravon
