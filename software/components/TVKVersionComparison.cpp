#include "software/components/TVKVersionComparison.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace pravon {

namespace {

// One part as a sign and its digits without leading zeros ("" for zero).
struct Number {
    bool negative = false;
    QStringView digits;
};

Number readPart(QStringView part) {
    qsizetype i = 0;
    while (i < part.size() && part.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < part.size() && (part.at(i) == u'-' || part.at(i) == u'+')) {
        negative = part.at(i) == u'-';
        ++i;
    }
    const qsizetype start = i;
    while (i < part.size() && part.at(i) >= u'0' && part.at(i) <= u'9')
        ++i;
    QStringView digits = part.mid(start, i - start);
    while (!digits.isEmpty() && digits.front() == u'0')
        digits = digits.mid(1);
    // Minus zero is zero.
    return {negative && !digits.isEmpty(), digits};
}

int compareMagnitude(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareNumbers(const Number &a, const Number &b) {
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    const int magnitude = compareMagnitude(a.digits, b.digits);
    return a.negative ? -magnitude : magnitude;
}

} // namespace

int TVKVersionComparison::compareVersion(const QString &a, const QString &b) {
    if (a.isNull() && b.isNull())
        return 0;
    if (a.isNull())
        return -1;
    if (b.isNull())
        return 1;
    const QList<QStringView> partsA = QStringView(a).split(u'.');
    const QList<QStringView> partsB = QStringView(b).split(u'.');
    const qsizetype common = std::min(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const int c = compareNumbers(readPart(partsA.at(i)), readPart(partsB.at(i))))
            return c;
    }
    if (partsA.size() == partsB.size())
        return 0;
    return partsA.size() > partsB.size() ? 1 : -1;
}

} // namespace pravon
