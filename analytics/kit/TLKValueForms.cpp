/*
 * Converts loosely typed QVariant values to booleans, integers, doubles and text, and sizes to and
 * from text. The converters branch on the variant's type id: numbers convert directly, while texts
 * go through small scanners that read a leading number and ignore what follows it. Other types
 * give 0 or false in the numeric conversions. Nothing here keeps state, so calls may come in any
 * order.
 */
#include "analytics/kit/TLKValueForms.h"

#include "platform/foundation/Coding.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <cmath>
#include <limits>

namespace pravon::TLKValueForms {

namespace {

constexpr double ReferenceDateUnixSeconds = 978307200.0; // 2001-01-01 00:00:00 UTC

// Bool is not in the list, so the converters below handle it in a branch of their own.
bool isIntegerType(int id) {
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int id) {
    return id == QMetaType::Double || id == QMetaType::Float;
}

qsizetype skipBlanks(const QString &text, qsizetype i) {
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\n' ||
                               text.at(i) == u'\r' || text.at(i) == u'\f' || text.at(i) == u'\v'))
        ++i;
    return i;
}

std::int64_t saturate(double d) {
    if (std::isnan(d))
        return 0;
    // Casting a double outside the 64-bit range is undefined, so both ends are cut off first. The
    // literal rounds up to 2^63, the first value that no longer fits, hence >= and not >. In
    // range, the cast drops the fraction: -2.9 gives -2.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// The leading decimal integer of a text, saturating; 0 without one.
std::int64_t textInteger(const QString &text) {
    qsizetype i = skipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const unsigned digit = text.at(i).unicode() - u'0';
        // Tests whether magnitude * 10 + digit would pass the unsigned maximum, without computing
        // it. That maximum ends in 5, so after 1844674407370955161 a digit 5 still fits and a 6
        // sets overflow. The flag stays set while the remaining digits are passed over.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    constexpr std::uint64_t maxPositive = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (overflow || magnitude > maxPositive + 1)
            return std::numeric_limits<std::int64_t>::min();
        // 2^63 is a valid magnitude for a negative number but has no positive 64-bit form, so it
        // cannot be cast and then negated like the others.
        return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude);
    }
    if (overflow || magnitude > maxPositive)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(magnitude);
}

// The longest prefix (after blanks) that reads as a decimal number: sign, digits, a point,
// digits, an exponent. 0 without one.
double textDouble(const QString &text, qsizetype *end = nullptr) {
    qsizetype i = skipBlanks(text, 0);
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        while (i < text.size() && text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9') {
            ++i;
            ++digits;
        }
    }
    // A sign or point alone is no number. end then equals start, which tells sizeFromString that
    // nothing was read.
    if (digits == 0) {
        if (end)
            *end = start;
        return 0;
    }
    qsizetype mantissaEnd = i;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        const qsizetype expStart = j;
        while (j < text.size() && text.at(j).unicode() >= u'0' && text.at(j).unicode() <= u'9')
            ++j;
        // An exponent counts when it has at least one digit: "2e+x" reads as 2 and ends before the
        // e, while "2e3x" reads as 2000.
        if (j > expStart)
            mantissaEnd = j;
    }
    if (end)
        *end = mantissaEnd;
    bool ok = false;
    const double d = text.mid(start, mantissaEnd - start).toDouble(&ok);
    return ok ? d : 0;
}

} // namespace

bool isNumber(const QVariant &value) {
    const int id = value.typeId();
    return id == QMetaType::Bool || isIntegerType(id) || isFloatType(id);
}

bool isText(const QVariant &value) {
    return value.typeId() == QMetaType::QString;
}

bool boolValue(const QVariant &value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isIntegerType(value.typeId()))
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    if (isFloatType(value.typeId()))
        return value.toDouble() != 0;
    if (!isText(value))
        return false;
    // The first character after blanks, one sign and leading zeros decides. "007", "-3" and "yes"
    // are true; "no" is false, and so is "0.5", because the point follows the zero.
    const QString text = value.toString();
    qsizetype i = skipBlanks(text, 0);
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

std::int64_t integerValue(const QVariant &value) {
    const int id = value.typeId();
    if (id == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Read as unsigned, so that a value above the signed maximum is held at that maximum and does
    // not turn negative.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt) {
        const quint64 u = value.toULongLong();
        return u > quint64(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : std::int64_t(u);
    }
    if (isIntegerType(id))
        return value.toLongLong();
    if (isFloatType(id))
        return saturate(value.toDouble());
    if (isText(value))
        return textInteger(value.toString());
    return 0;
}

std::int32_t intValue(const QVariant &value) {
    if (isText(value)) {
        const std::int64_t v = textInteger(value.toString());
        if (v > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        if (v < std::numeric_limits<std::int32_t>::min())
            return std::numeric_limits<std::int32_t>::min();
        return std::int32_t(v);
    }
    // Unlike texts, which are clamped above, numbers keep their low 32 bits: the text "4294967297"
    // gives 2147483647, the number 4294967297 gives 1. A double is first saturated to 64 bits, so
    // 1e30 ends up as -1.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(integerValue(value))));
}

double doubleValue(const QVariant &value) {
    const int id = value.typeId();
    if (id == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Through the signed branch below, 18446744073709551615 would come out as -1.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt)
        return double(value.toULongLong());
    if (isIntegerType(id))
        return double(value.toLongLong());
    if (isFloatType(id))
        return value.toDouble();
    if (isText(value))
        return textDouble(value.toString());
    return 0;
}

QString numberText(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Whole values print without an exponent: 1000000 stays "1000000", where the 'g' format would
    // give "1e+06". Below 1e15 a double holds whole numbers exactly, so the cast loses nothing;
    // negative zero becomes "0".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString numberText(const QVariant &number) {
    const int id = number.typeId();
    if (id == QMetaType::Bool)
        return number.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt)
        return QString::number(number.toULongLong());
    if (isIntegerType(id))
        return QString::number(number.toLongLong());
    // A float is widened first, so 0.1f prints as "0.10000000149011612".
    if (isFloatType(id))
        return numberText(number.toDouble());
    return number.toString();
}

QString stringFromSize(const QSizeF &size) {
    return QStringLiteral("{%1, %2}").arg(numberText(size.width()), numberText(size.height()));
}

QSizeF sizeFromString(const QString &text) {
    double numbers[2] = {0, 0};
    qsizetype i = 0;
    // For "{320, 480.5}" the first pass skips the brace and reads 320, the second skips the comma
    // and blank and reads 480.5. A number that is missing stays 0.
    for (double &n : numbers) {
        // Skip to the next character that can start a number.
        while (i < text.size() && !(text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9') &&
               text.at(i) != u'-' && text.at(i) != u'+' && text.at(i) != u'.')
            ++i;
        if (i >= text.size())
            break;
        qsizetype end = i;
        n = textDouble(text.mid(i), &end);
        // end counts from i, as the scanner was given the text from there on. When it is 0, a lone
        // sign or point was met, and stepping over it lets the scan move on.
        i += end > 0 ? end : 1;
    }
    return QSizeF(numbers[0], numbers[1]);
}

double referenceTimestampNow() {
    // With the clock at 978307260000 ms this gives 60.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - ReferenceDateUnixSeconds;
}

QString className(const QVariant &value) {
    if (!value.isValid())
        return QStringLiteral("nil");
    if (isCodingObject(value)) {
        if (auto object = codingObjectCast(value))
            return object->className();
    }
    return QString::fromLatin1(value.typeName());
}

QString describe(const QVariant &value) {
    // Tested before the type, so a typed but null variant reads "(null)" and not, say, 0.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    if (isNumber(value))
        return numberText(value);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QUrl:
        return value.toUrl().toString(QUrl::FullyEncoded);
    // Nested values are described recursively, in key order: a map with a = 1 and b = [x, y] gives
    // "{a = 1; b = (x, y);}".
    case QMetaType::QVariantMap: {
        QStringList entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries << QStringLiteral("%1 = %2;").arg(it.key(), describe(it.value()));
        return QStringLiteral("{%1}").arg(entries.join(u' '));
    }
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << describe(item);
        return QStringLiteral("(%1)").arg(items.join(QStringLiteral(", ")));
    }
    default:
        break;
    }
    if (isCodingObject(value))
        return QStringLiteral("<%1>").arg(className(value));
    return value.toString();
}

} // namespace pravon::TLKValueForms
