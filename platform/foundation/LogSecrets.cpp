#include "platform/foundation/LogSecrets.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace pravon {

namespace {

// One registered secret: the patterns of all its forms, matched over bytes each read as one
// character (Latin-1), so that they find them in text (as UTF-8) and in a device's bytes alike;
// a find begins and ends between characters of the text.
struct Entry {
    QString secret;
    QString identity;
    QList<QRegularExpression> patterns; // one, unless the secret is very long
    qsizetype longest = 0;              // the most bytes a form can take
};

// The largest pattern compiled in one (in characters of its text): well within what the regular
// expression library compiles. A secret whose forms together take more (one of some hundreds of
// characters) is matched in overlapping pieces of kPieceUnits units of each form, as many
// patterns as they fill; the pieces of one form found together are replaced whole.
constexpr qsizetype kPatternBudget = 16000;
constexpr qsizetype kPieceUnits = 32;

using Entries = std::vector<Entry>;

struct Registry {
    std::mutex lock;
    // Replaced, never changed in place: a writer matches with the set it took under the lock.
    std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
};

// Never destroyed: lines may be written while the program's statics are being torn down.
Registry &registry() {
    static Registry *state = new Registry;
    return *state;
}

std::shared_ptr<const Entries> currentEntries() {
    Registry &state = registry();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.entries;
}

// A byte as a pattern that matches exactly it: letters and digits as they are, every other byte
// by its number, so that no byte of a secret can act as a pattern's syntax.
QString exactByte(uchar b) {
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
        return QString(QChar(b));
    return QStringLiteral("\\x{%1}").arg(uint(b), 2, 16, QLatin1Char('0'));
}

QString exactBytes(QByteArrayView bytes) {
    QString out;
    for (const char c : bytes)
        out += exactByte(uchar(c));
    return out;
}

// The hexadecimal digit of the value's low four bits, in either case.
QString hexDigit(uint value) {
    const QChar digit = QLatin1Char("0123456789abcdef"[value & 0xf]);
    return value % 16 < 10 ? QString(digit) : QStringLiteral("[%1%2]").arg(digit, digit.toUpper());
}

// One form a character may take: its pattern and the bytes it matches.
struct CharacterForm {
    QString pattern;
    qsizetype length;
};

// Every form one character of a secret may take, the longest first, so that where one form
// begins another ("%" as it is, and "%25") the whole of the longer one is taken.
QList<CharacterForm> formsOfCharacter(char32_t c) {
    QList<char32_t> cases{c};
    for (const char32_t other : {QChar::toLower(c), QChar::toUpper(c)})
        if (!cases.contains(other))
            cases << other;
    QList<CharacterForm> forms;
    for (const char32_t one : cases) {
        const QString text = QString::fromUcs4(&one, 1);
        const QByteArray utf8 = text.toUtf8();
        forms.append({exactBytes(utf8), utf8.size()});
        QString percent;
        for (const char b : utf8)
            percent += exactByte('%') + hexDigit(uchar(b) >> 4) + hexDigit(uchar(b));
        forms.append({percent, 3 * utf8.size()});
        QString escaped;
        for (const QChar unit : text) {
            const uint u = unit.unicode();
            escaped += exactByte('\\') + QLatin1Char('u') + hexDigit(u >> 12) + hexDigit(u >> 8) + hexDigit(u >> 4) +
                       hexDigit(u);
        }
        forms.append({escaped, 6 * text.size()});
    }
    if (c == U' ')
        forms.append({exactByte('+'), 1});
    static constexpr std::pair<char32_t, char> kShortEscapes[] = {{U'"', '"'},  {U'\\', '\\'}, {U'/', '/'},
                                                                  {U'\b', 'b'}, {U'\f', 'f'},  {U'\n', 'n'},
                                                                  {U'\r', 'r'}, {U'\t', 't'}};
    for (const auto &[character, escape] : kShortEscapes)
        if (character == c)
            forms.append({exactByte('\\') + exactByte(uchar(escape)), 2});
    std::stable_sort(forms.begin(), forms.end(),
                     [](const CharacterForm &a, const CharacterForm &b) { return a.length > b.length; });
    return forms;
}

// The base64 characters that stand for the bytes alone when they begin `offset` bytes (0 to 2)
// after a three-byte boundary of a longer text: the characters whose six bits all come from them.
QByteArray base64Run(const QByteArray &bytes, int offset, QByteArray::Base64Options alphabet) {
    const QByteArray padded = QByteArray(offset, '\0') + bytes + QByteArray(2, '\0');
    const QByteArray encoded = padded.toBase64(alphabet);
    const qsizetype first = (8 * offset + 5) / 6;
    const qsizetype end = 8 * (offset + bytes.size()) / 6;
    return encoded.mid(first, end - first);
}

// A form as the patterns of its units, in order: a byte, a hexadecimal digit or a character.
using Units = QStringList;

Units exactUnits(QByteArrayView bytes) {
    Units units;
    for (const char c : bytes)
        units << exactByte(uchar(c));
    return units;
}

// The pieces of a form: kPieceUnits units from every multiple of it, the last piece ending with
// the form (overlapping the one before it).
QStringList piecesOf(const Units &units) {
    if (units.size() <= kPieceUnits)
        return {units.join(QString())};
    QStringList pieces;
    for (qsizetype at = 0;; at += kPieceUnits) {
        const qsizetype from = std::min(at, units.size() - kPieceUnits);
        pieces << units.mid(from, kPieceUnits).join(QString());
        if (from + kPieceUnits == units.size())
            return pieces;
    }
}

Entry makeEntry(const QString &secret, const QString &identity) {
    Entry entry{secret, identity, {}, 0};
    const QByteArray bytes = secret.toUtf8();
    // Whole forms, taken as they are: base64 (of the secret, of "id:secret", and the runs inside
    // a longer text), then the hexadecimal digits; before the character by character form, so
    // that where one of them begins at the same byte the whole of it is taken.
    QList<QByteArray> whole{bytes.toBase64()};
    if (!identity.isEmpty())
        whole << (identity.toUtf8() + ':' + bytes).toBase64();
    for (int offset = 0; offset < 3; ++offset)
        for (const auto alphabet : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding})
            whole << base64Run(bytes, offset, alphabet);
    whole.removeIf([](const QByteArray &form) { return form.size() < LogSecrets::MinimumLength; });
    std::stable_sort(whole.begin(), whole.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
    QList<Units> forms;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (!whole.first(i).contains(whole[i]))
            forms << exactUnits(whole[i]);
        entry.longest = std::max(entry.longest, whole[i].size());
    }
    Units hex;
    for (const char b : bytes)
        hex << hexDigit(uchar(b) >> 4) << hexDigit(uchar(b));
    forms << hex;
    entry.longest = std::max(entry.longest, 2 * bytes.size());
    Units sequence;
    qsizetype longest = 0;
    for (const char32_t c : secret.toUcs4()) {
        const QList<CharacterForm> characterForms = formsOfCharacter(c);
        QStringList patterns;
        for (const CharacterForm &form : characterForms)
            patterns << form.pattern;
        sequence << QStringLiteral("(?:") + patterns.join(QLatin1Char('|')) + QLatin1Char(')');
        longest += characterForms.front().length;
    }
    forms << sequence;
    entry.longest = std::max(entry.longest, longest);

    QStringList alternatives;
    qsizetype size = 0;
    for (const Units &form : forms) {
        alternatives << form.join(QString());
        size += alternatives.back().size() + 1;
    }
    if (size > kPatternBudget) {
        alternatives.clear();
        for (const Units &form : forms)
            alternatives << piecesOf(form);
    }
    // As few patterns as the budget allows, the alternatives in their order.
    QString pattern;
    for (const QString &alternative : alternatives) {
        if (!pattern.isEmpty() && pattern.size() + 1 + alternative.size() > kPatternBudget) {
            entry.patterns << QRegularExpression(pattern);
            pattern.clear();
        }
        pattern += (pattern.isEmpty() ? QString() : QStringLiteral("|")) + alternative;
    }
    entry.patterns << QRegularExpression(pattern);
    for (QRegularExpression &compiled : entry.patterns)
        compiled.optimize();
    return entry;
}

QByteArray replaced(QByteArrayView bytes, const QList<std::pair<qsizetype, qsizetype>> &ranges) {
    const QByteArray redaction = LogSecrets::Redaction.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    qsizetype at = 0;
    for (const auto &[begin, end] : ranges) {
        out.append(bytes.sliced(at, begin - at)).append(redaction);
        at = end;
    }
    return out.append(bytes.sliced(at));
}

} // namespace

bool LogSecrets::registerSecret(const QString &secret, const QString &identity) {
    if (secret.isEmpty())
        return false;
    const auto known = [&](const Entries &entries) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const Entry &e) { return e.secret == secret && e.identity == identity; });
    };
    if (known(*currentEntries()))
        return true;
    Entry entry = makeEntry(secret, identity);
    if (!std::all_of(entry.patterns.begin(), entry.patterns.end(),
                     [](const QRegularExpression &pattern) { return pattern.isValid(); }))
        return false;
    Registry &state = registry();
    std::lock_guard<std::mutex> guard(state.lock);
    if (known(*state.entries))
        return true;
    auto next = std::make_shared<Entries>(*state.entries);
    next->push_back(std::move(entry));
    state.entries = std::move(next);
    return true;
}

QList<std::pair<qsizetype, qsizetype>> LogSecrets::find(QByteArrayView bytes) {
    const std::shared_ptr<const Entries> entries = currentEntries();
    QList<std::pair<qsizetype, qsizetype>> ranges;
    if (entries->empty() || bytes.isEmpty())
        return ranges;
    const QString subject = QString::fromLatin1(bytes.data(), bytes.size());
    for (const Entry &entry : *entries) {
        for (const QRegularExpression &pattern : entry.patterns) {
            qsizetype from = 0;
            while (from < subject.size()) {
                const QRegularExpressionMatch match = pattern.match(subject, from);
                if (!match.hasMatch())
                    break;
                const qsizetype begin = match.capturedStart();
                const qsizetype end = match.capturedEnd();
                // A form too short to tell from ordinary text stays. The next search begins at
                // the byte after this find's first: another form (a piece of a long secret
                // overlapping this one, a longer form where this one is too short) may begin
                // inside it.
                if (end - begin >= MinimumLength)
                    ranges.append({begin, end});
                from = begin + 1;
            }
        }
    }
    // Finds that overlap or meet (one secret holding another, the pieces of a long one) become
    // one.
    std::sort(ranges.begin(), ranges.end());
    QList<std::pair<qsizetype, qsizetype>> merged;
    for (const auto &range : ranges) {
        if (!merged.isEmpty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.append(range);
    }
    return merged;
}

QByteArray LogSecrets::redactedBytes(QByteArrayView bytes) {
    const QList<std::pair<qsizetype, qsizetype>> ranges = find(bytes);
    return ranges.isEmpty() ? bytes.toByteArray() : replaced(bytes, ranges);
}

QString LogSecrets::redacted(const QString &text) {
    if (currentEntries()->empty())
        return text;
    const QByteArray utf8 = text.toUtf8();
    const QList<std::pair<qsizetype, qsizetype>> ranges = find(utf8);
    return ranges.isEmpty() ? text : QString::fromUtf8(replaced(utf8, ranges));
}

qsizetype LogSecrets::longestForm() {
    const std::shared_ptr<const Entries> entries = currentEntries();
    qsizetype longest = 0;
    for (const Entry &entry : *entries)
        longest = std::max(longest, entry.longest);
    return longest;
}

} // namespace pravon
