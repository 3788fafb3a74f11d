#include "ipp/IPPKeyMatch.h"
#include "ipp/IPPTextEncoding.h"

#include <QString>

namespace pravon::IPPKeyMatch {

namespace {

char lowerASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Glob match of folded UTF-8 strings; "?" takes one code point.
bool glob(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
    const auto codePointLength = [&](std::size_t at) {
        std::size_t n = 1;
        while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
            ++n;
        return n;
    };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            t += codePointLength(t);
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starT += codePointLength(starT);
            t = starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::string fold(std::string_view utf8) {
    if (IPPTextEncoding::isASCII(utf8)) {
        std::string r(utf8);
        for (char &c : r)
            c = lowerASCII(c);
        return r;
    }
    const QString decomposed = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
                                   .normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    return kept.toCaseFolded().toStdString();
}

Key makeKey(QStringView key) {
    Key k;
    k.folded = fold(key.toUtf8().toStdString());
    k.wildcard = k.folded.find_first_of("*?") != std::string::npos;
    return k;
}

bool matches(const Key &key, std::string_view name) {
    if (!key.wildcard) {
        if (IPPTextEncoding::isASCII(name)) {
            if (name.size() != key.folded.size())
                return false;
            for (std::size_t i = 0; i < name.size(); ++i)
                if (lowerASCII(name[i]) != key.folded[i])
                    return false;
            return true;
        }
        return fold(name) == key.folded;
    }
    if (key.folded == "*")
        return true;
    return glob(key.folded, fold(name));
}

} // namespace pravon::IPPKeyMatch
