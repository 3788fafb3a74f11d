/*
 * Expands a format string in one pass. Literal characters are copied; at a "%" the flags, width,
 * precision and length are collected, and the conversion letter selects how the next argument is
 * written. Integers and floating-point numbers go through snprintf with a rebuilt specification,
 * while texts, characters and pointers are put together as QString. Arguments are used strictly in
 * order, and the accessors of VKFormatArgument convert each to the type the conversion needs,
 * whatever kind it was stored as.
 */
#include "devicekit/runloop/VKFormat.h"

#include <cstdio>

namespace pravon {

VKFormatArgument VKFormatArgument::signedValue(long long v) {
    VKFormatArgument a;
    a.kind_ = Kind::Signed;
    a.signed_ = v;
    return a;
}
VKFormatArgument VKFormatArgument::unsignedValue(unsigned long long v) {
    VKFormatArgument a;
    a.kind_ = Kind::Unsigned;
    a.unsigned_ = v;
    return a;
}
VKFormatArgument VKFormatArgument::floatingValue(double v) {
    VKFormatArgument a;
    a.kind_ = Kind::Floating;
    a.floating_ = v;
    return a;
}
VKFormatArgument VKFormatArgument::text(QString v) {
    VKFormatArgument a;
    a.kind_ = Kind::Text;
    a.text_ = std::move(v);
    return a;
}
VKFormatArgument VKFormatArgument::pointerValue(const void *v) {
    VKFormatArgument a;
    a.kind_ = Kind::Pointer;
    a.pointer_ = v;
    return a;
}

// Text that is not a whole number gives 0, which is why the %d branch examines the text before it
// relies on this.
long long VKFormatArgument::signedInteger() const {
    switch (kind_) {
    case Kind::Signed: return signed_;
    case Kind::Unsigned: return static_cast<long long>(unsigned_);
    case Kind::Floating: return static_cast<long long>(floating_);
    case Kind::Pointer: return static_cast<long long>(reinterpret_cast<quintptr>(pointer_));
    case Kind::Text: return text_.toLongLong();
    }
    return 0;
}

unsigned long long VKFormatArgument::unsignedInteger() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<unsigned long long>(signed_);
    case Kind::Unsigned: return unsigned_;
    case Kind::Floating: return static_cast<unsigned long long>(floating_);
    case Kind::Pointer: return reinterpret_cast<quintptr>(pointer_);
    case Kind::Text: return text_.toULongLong();
    }
    return 0;
}

double VKFormatArgument::floating() const {
    switch (kind_) {
    case Kind::Signed: return double(signed_);
    case Kind::Unsigned: return double(unsigned_);
    case Kind::Floating: return floating_;
    case Kind::Pointer: return 0;
    case Kind::Text: return text_.toDouble();
    }
    return 0;
}

QString VKFormatArgument::string() const {
    switch (kind_) {
    case Kind::Signed: return QString::number(signed_);
    case Kind::Unsigned: return QString::number(unsigned_);
    // 17 significant digits are enough to read the same double back; 0.1 therefore appears as
    // 0.10000000000000001.
    case Kind::Floating: return QString::number(floating_, 'g', 17);
    case Kind::Pointer: return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer_), 0, 16);
    case Kind::Text: return text_;
    }
    return {};
}

namespace {

// Conversions are written with snprintf into a buffer of this size; a width or precision that
// would not fit is cut to this.
constexpr int MaxFieldWidth = 512;
// Room for the longest number: %.512f of the largest double needs 309 digits, a point, 512
// decimals and perhaps a sign, 823 characters in all, against 1088 here.
constexpr int BufferSize = MaxFieldWidth * 2 + 64;

bool isFlag(QChar c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The value's type must match the specification, long long or unsigned long long for "ll" and
// double for the floating-point letters, since snprintf cannot check it. It returns the length it
// wanted to write, hence the cut to what the buffer holds.
QString printfOne(const QByteArray &spec, auto value) {
    char buffer[BufferSize];
    const int n = std::snprintf(buffer, sizeof buffer, spec.constData(), value);
    if (n < 0)
        return {};
    return QString::fromUtf8(buffer, std::min<int>(n, BufferSize - 1));
}

} // namespace

QString VKFormatString(const QString &format, const std::vector<VKFormatArgument> &arguments) {
    QString out;
    size_t next = 0;
    // Hands out the arguments in order, null once they run out. A "*" draws from the same
    // sequence, so "%*d" with 5 and 42 uses 5 as the width and writes 42 after three blanks.
    auto take = [&]() -> const VKFormatArgument * { return next < arguments.size() ? &arguments[next++] : nullptr; };
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype start = i++;
        QByteArray flags;
        while (i < n && isFlag(format.at(i)))
            flags.append(char(format.at(i++).unicode()));
        int width = -1, precision = -1;
        auto readNumber = [&](int &target) {
            if (i < n && format.at(i) == u'*') {
                ++i;
                const VKFormatArgument *a = take();
                target = a ? int(a->signedInteger()) : 0;
                // A negative width means left alignment, as in C: "%*d" with -5 acts like "%-5d".
                if (target < 0) {
                    flags.append('-');
                    target = -target;
                }
            } else {
                long long v = 0;
                bool any = false;
                while (i < n && isDigit(format.at(i))) {
                    // Cut at each digit, so a long run of digits cannot overflow: 99999 goes 9,
                    // 99, 512, 512, 512, and all its digits are still consumed.
                    v = std::min<long long>(v * 10 + (format.at(i++).unicode() - '0'), MaxFieldWidth);
                    any = true;
                }
                if (any)
                    target = int(v);
            }
        };
        readNumber(width);
        if (i < n && format.at(i) == u'.') {
            ++i;
            // A point without digits means precision 0, so "%.f" writes no decimals; -1 stands for
            // no precision at all.
            precision = 0;
            readNumber(precision);
        }
        // Needed for values taken through "*", which do not pass the limit in the digit loop.
        width = std::min(width, MaxFieldWidth);
        precision = std::min(precision, MaxFieldWidth);
        QByteArray length;
        while (i < n && QByteArrayView("hlqLzjt").contains(char(format.at(i).unicode())))
            length.append(char(format.at(i++).unicode()));
        // The format ended inside a conversion, so the unfinished piece is written as it stands:
        // "50%" stays "50%".
        if (i >= n) {
            out.append(QStringView(format).mid(start));
            break;
        }
        const char conversion = format.at(i).unicode() < 128 ? char(format.at(i).unicode()) : '\0';
        ++i;
        // The length modifier is left out here, because integers are widened to 64 bits and always
        // printed with "ll": "%-8.3hd" becomes "%-8.3lld".
        QByteArray spec = "%" + flags;
        if (width >= 0)
            spec += QByteArray::number(width);
        if (precision >= 0)
            spec += "." + QByteArray::number(precision);

        switch (conversion) {
        case '%':
            out.append(u'%');
            break;
        case 'd':
        case 'i': {
            const VKFormatArgument *a = take();
            if (!a)
                break;
            // Text that is no number is written unchanged instead of as 0, so an empty optional
            // shows as (null) under %d. The text "42" goes on as a number.
            if (a->kind() == VKFormatArgument::Kind::Text && !a->string().isEmpty()) {
                bool ok = false;
                a->string().toLongLong(&ok);
                if (!ok) {
                    out.append(a->string());
                    break;
                }
            }
            long long v = a->signedInteger();
            // Narrows as C would, since the argument was widened when it was stored: 200 under
            // %hhd gives -56. The other length modifiers keep all 64 bits.
            if (length == "hh")
                v = static_cast<signed char>(v);
            else if (length == "h")
                v = static_cast<short>(v);
            else if (length.isEmpty())
                v = static_cast<int>(v);
            out.append(printfOne(spec + "lld", v));
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const VKFormatArgument *a = take();
            if (!a)
                break;
            unsigned long long v = a->unsignedInteger();
            // The mask removes the sign extension of a negative argument: a signed char of -1
            // arrives as 64 one bits, and %02hhX must write FF.
            if (length == "hh")
                v &= 0xFFu;
            else if (length == "h")
                v &= 0xFFFFu;
            else if (length.isEmpty())
                v &= 0xFFFFFFFFu;
            out.append(printfOne(spec + "ll" + conversion, v));
            break;
        }
        case 'c':
        case 'C': {
            const VKFormatArgument *a = take();
            if (!a)
                break;
            QString ch = a->kind() == VKFormatArgument::Kind::Text ? a->string().left(1)
                                                                 : QString(QChar(char16_t(a->unsignedInteger())));
            out.append(ch);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const VKFormatArgument *a = take();
            if (!a)
                break;
            out.append(printfOne(spec + conversion, a->floating()));
            break;
        }
        case 'p': {
            const VKFormatArgument *a = take();
            if (!a)
                break;
            // A null pointer was stored as the text (null), which converts to 0, so it appears
            // here as 0x0.
            out.append(QStringLiteral("0x%1").arg(a->unsignedInteger(), 0, 16));
            break;
        }
        case 's':
        case 'S':
        case '@': {
            const VKFormatArgument *a = take();
            if (!a)
                break;
            QString text = a->string();
            // Precision cuts before width pads, both counted in UTF-16 units: "%5.2s" of abc gives
            // three blanks and ab.
            if (precision >= 0)
                text.truncate(precision);
            if (width > text.size()) {
                const QString pad(width - text.size(), u' ');
                text = flags.contains('-') ? text + pad : pad + text;
            }
            out.append(text);
            break;
        }
        default:
            // Not a conversion: written as it stands.
            out.append(QStringView(format).mid(start, i - start));
            break;
        }
    }
    return out;
}

} // namespace pravon
