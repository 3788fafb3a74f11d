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

namespace {

// A character's weight in the non-digit runs: "~" below the end, the end 0, letters by their
// code, everything else after the letters.
int debianOrder(QStringView text, qsizetype i) {
    if (i >= text.size())
        return 0;
    const QChar c = text.at(i);
    if (c == QLatin1Char('~'))
        return -1;
    if (c.isDigit())
        return 0;
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
        return c.unicode();
    return c.unicode() + 256;
}

bool isAsciiDigit(QStringView text, qsizetype i) {
    return i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
}

// dpkg's comparison of an upstream version or a revision.
int compareDebianPart(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        while ((i < a.size() && !isAsciiDigit(a, i)) || (j < b.size() && !isAsciiDigit(b, j))) {
            const int ac = isAsciiDigit(a, i) ? 0 : debianOrder(a, i);
            const int bc = isAsciiDigit(b, j) ? 0 : debianOrder(b, j);
            if (ac != bc)
                return ac < bc ? -1 : 1;
            ++i;
            ++j;
        }
        while (i < a.size() && a.at(i) == QLatin1Char('0'))
            ++i;
        while (j < b.size() && b.at(j) == QLatin1Char('0'))
            ++j;
        // Digits of any length: the longer run (without leading zeros) is the higher number.
        const qsizetype aStart = i, bStart = j;
        while (isAsciiDigit(a, i))
            ++i;
        while (isAsciiDigit(b, j))
            ++j;
        const qsizetype aLength = i - aStart, bLength = j - bStart;
        if (aLength != bLength)
            return aLength < bLength ? -1 : 1;
        const int c = a.mid(aStart, aLength).compare(b.mid(bStart, bLength));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

struct DebianVersion {
    QStringView epoch;
    QStringView upstream;
    QStringView revision;
};

DebianVersion splitDebianVersion(QStringView text) {
    DebianVersion v;
    text = text.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        v.epoch = text.first(colon);
        text = text.mid(colon + 1);
    }
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0) {
        v.revision = text.mid(dash + 1);
        text = text.first(dash);
    }
    v.upstream = text;
    return v;
}

} // namespace

int TVKVersionComparison::compareDebianVersion(const QString &a, const QString &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const DebianVersion x = splitDebianVersion(a);
    const DebianVersion y = splitDebianVersion(b);
    // The epoch is a number; as digits-only parts, dpkg's part rule compares it so.
    if (const int c = compareDebianPart(x.epoch, y.epoch))
        return c;
    if (const int c = compareDebianPart(x.upstream, y.upstream))
        return c;
    return compareDebianPart(x.revision, y.revision);
}

} // namespace pravon
