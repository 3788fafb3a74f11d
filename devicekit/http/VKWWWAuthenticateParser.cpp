/*
 * Turns a header value into challenges in one left-to-right pass. parse() drives a Scanner: it
 * reads a scheme, looks ahead to decide whether parameters, a token68 or nothing follows, and
 * appends the finished challenge. A comma separates parameters as well as challenges, so after
 * each parameter the look-ahead decides which of the two comes next. A syntax error or an exceeded
 * limit discards the whole result, so the caller gets either a complete list of at least one
 * challenge or nullopt.
 */
#include "devicekit/http/VKWWWAuthenticateParser.h"

namespace pravon {

// Compares exactly, and parse() stores names in lower case, so a query for "Realm" finds nothing.
// Repeated names all stay in the list; the first one is returned.
std::optional<QString> VKAuthenticationChallengeInfo::parameter(const QString &lowerCaseName) const {
    for (const auto &p : parameters) {
        if (p.first == lowerCaseName)
            return p.second;
    }
    return std::nullopt;
}

namespace {

bool isTokenChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
        return true;
    switch (u) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken68Char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' ||
           u == '.' || u == '_' || u == '~' || u == '+' || u == '/';
}

// A cursor over the text. It holds only a view, so the text must outlive it, while the strings it
// returns are copies.
class Scanner {
public:
    explicit Scanner(QStringView s) : s_(s) {}
    bool atEnd() const { return i_ >= s_.size(); }
    // Past the end this gives a null QChar, which equals none of the characters the parser tests
    // for.
    QChar peek(qsizetype ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : QChar(); }
    void skipSpace() {
        while (!atEnd() && (s_[i_] == QLatin1Char(' ') || s_[i_] == QLatin1Char('\t')))
            ++i_;
    }
    void skipSpaceAndCommas() {
        while (!atEnd() && (s_[i_] == QLatin1Char(' ') || s_[i_] == QLatin1Char('\t') || s_[i_] == QLatin1Char(',')))
            ++i_;
    }
    QString token() {
        const qsizetype start = i_;
        while (!atEnd() && isTokenChar(s_[i_]))
            ++i_;
        return s_.sliced(start, i_ - start).toString();
    }
    // Returns the text without its quotes and escapes: "a\"b" gives a"b. After a failure the
    // cursor may stand in the middle of the string, so the caller must give up, as parse() does.
    std::optional<QString> quoted() {
        if (peek() != QLatin1Char('"'))
            return std::nullopt;
        ++i_;
        QString out;
        while (!atEnd()) {
            QChar c = s_[i_++];
            if (c == QLatin1Char('"'))
                return out;
            if (c == QLatin1Char('\\')) {
                if (atEnd())
                    return std::nullopt;
                c = s_[i_++];
            }
            // Tested after unescaping, so a backslash does not let a control character such as a
            // line feed through.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                return std::nullopt;
            out.append(c);
            if (out.size() > VKWWWAuthenticateParser::kMaximumQuotedStringLength)
                return std::nullopt;
        }
        return std::nullopt; // unterminated
    }
    // At "name BWS = BWS value"? Looks ahead without moving. A token followed by "=" and then by
    // the end or a comma (after more "=") is a token68 instead.
    bool atParameter() const {
        // For realm="x" the answer is true. For abc== it is false, and for Basic realm="x" too,
        // because the blank after Basic is followed by r and not by "=".
        qsizetype j = i_;
        while (j < s_.size() && isTokenChar(s_[j]))
            ++j;
        if (j == i_)
            return false;
        while (j < s_.size() && (s_[j] == QLatin1Char(' ') || s_[j] == QLatin1Char('\t')))
            ++j;
        if (j >= s_.size() || s_[j] != QLatin1Char('='))
            return false;
        ++j;
        while (j < s_.size() && (s_[j] == QLatin1Char(' ') || s_[j] == QLatin1Char('\t')))
            ++j;
        return j < s_.size() && s_[j] != QLatin1Char(',') && s_[j] != QLatin1Char('=');
    }
    // A token68 followed by the end or a comma; empty (not moved) otherwise.
    QString token68() {
        qsizetype j = i_;
        while (j < s_.size() && isToken68Char(s_[j]))
            ++j;
        if (j == i_)
            return {};
        while (j < s_.size() && s_[j] == QLatin1Char('='))
            ++j;
        qsizetype k = j;
        while (k < s_.size() && (s_[k] == QLatin1Char(' ') || s_[k] == QLatin1Char('\t')))
            ++k;
        if (k < s_.size() && s_[k] != QLatin1Char(','))
            return {};
        QString t = s_.sliced(i_, j - i_).toString();
        i_ = k;
        return t;
    }
    void advance() { ++i_; }

private:
    QStringView s_;
    qsizetype i_ = 0;
};

} // namespace

std::optional<QList<VKAuthenticationChallengeInfo>> VKWWWAuthenticateParser::parse(QStringView value) {
    if (value.size() > kMaximumValueLength)
        return std::nullopt;
    QList<VKAuthenticationChallengeInfo> out;
    Scanner sc(value);
    sc.skipSpaceAndCommas();
    while (!sc.atEnd()) {
        if (out.size() >= kMaximumChallenges)
            return std::nullopt;
        VKAuthenticationChallengeInfo ch;
        ch.scheme = sc.token();
        if (ch.scheme.isEmpty())
            return std::nullopt;
        const QChar after = sc.peek();
        // A scheme must end at a blank, a comma or the end of the value, so "Basic=" is refused.
        if (!sc.atEnd() && after != QLatin1Char(' ') && after != QLatin1Char('\t') && after != QLatin1Char(','))
            return std::nullopt;
        sc.skipSpace();
        if (!sc.atEnd() && sc.peek() != QLatin1Char(',')) {
            if (sc.atParameter()) {
                // Parameters until something that is not "name=" follows a comma.
                for (;;) {
                    if (ch.parameters.size() >= kMaximumParameters)
                        return std::nullopt;
                    QString name = sc.token().toLower();
                    sc.skipSpace();
                    // atParameter() was true at the start of each round, so the name is not empty
                    // and this character is the "=".
                    sc.advance(); // '='
                    sc.skipSpace();
                    QString v;
                    if (sc.peek() == QLatin1Char('"')) {
                        auto q = sc.quoted();
                        if (!q)
                            return std::nullopt;
                        v = *q;
                    } else {
                        v = sc.token();
                        if (v.isEmpty())
                            return std::nullopt;
                    }
                    ch.parameters.append({name, v});
                    sc.skipSpace();
                    if (sc.atEnd())
                        break;
                    if (sc.peek() != QLatin1Char(','))
                        return std::nullopt;
                    sc.skipSpaceAndCommas();
                    // In Digest realm="a", Basic realm="b" the cursor now stands at Basic, which
                    // is not followed by "=". The inner loop ends, and the outer one reads Basic
                    // as the next scheme.
                    if (!sc.atParameter())
                        break;
                }
            } else {
                ch.token68 = sc.token68();
                if (ch.token68.isEmpty())
                    return std::nullopt;
            }
        }
        out.append(ch);
        sc.skipSpaceAndCommas();
    }
    // An empty value, or one of blanks and commas alone, yields no challenge and counts as
    // malformed.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace pravon
