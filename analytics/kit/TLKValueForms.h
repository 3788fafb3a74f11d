// The number and text forms the analytics kit reads and writes values in, kept in one place:
// the boolean, integer and double value of a stored number or text (texts are read from their
// start: leading blanks, a sign, then digits, so "42abc" reads 42), the shortest text that reads
// back as the same double, sizes as "{w, h}", kit times as seconds since 2001-01-01 00:00 UTC,
// and the description text of a stored value for log lines. Pure functions; any thread.
#pragma once

#include <QSizeF>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace pravon::TLKValueForms {

// True for a nonzero number; for a text, after leading blanks, an optional sign and zeros, a
// first character of Y, y, T, t or 1 to 9. Anything else is false.
bool boolValue(const QVariant &value);
// A number truncated toward zero (saturating); a text's leading decimal integer (saturating),
// 0 when it has none. Anything else is 0.
std::int64_t integerValue(const QVariant &value);
// The same cut to 32 bits: numbers are truncated and wrap, texts saturate.
std::int32_t intValue(const QVariant &value);
// A number as a double; a text's leading decimal number, 0 when it has none.
double doubleValue(const QVariant &value);
// Whether the value is a number (booleans included) or a text.
bool isNumber(const QVariant &value);
bool isText(const QVariant &value);

// A number's text: integers in decimal, booleans as 1 or 0, doubles in the shortest form that
// reads back as the same double ("1.5", "0.1", "100").
QString numberText(const QVariant &number);
QString numberText(double value);

QString stringFromSize(const QSizeF &size);
// Reads the first two numbers of a text such as "{1440, 900}"; a missing number reads 0.
QSizeF sizeFromString(const QString &text);

// The current time as kit seconds since 2001-01-01 00:00:00 UTC, with fractions.
double referenceTimestampNow();

// A value's text for log lines: texts as they are, numbers by numberText, URLs as text,
// maps as "{key = value; ...}", lists as "(a, b)", null as "(null)".
QString describe(const QVariant &value);
// The class name a value is reported under in log lines.
QString className(const QVariant &value);

} // namespace pravon::TLKValueForms
