/*
 * Parses the first group of a desktop file into an entry and later turns its Exec value into an
 * argument list. load hands the file's bytes to parse, which undoes the general escapes of the
 * string values; execArguments then splits the stored Exec value with splitExec and replaces field
 * codes only afterwards. That order keeps a URL or name containing blanks inside one argument.
 * Backslashes in Exec therefore pass two stages: a quoted \\$ in the file becomes \$ in parse and
 * $ in splitExec.
 */
#include "platform/desktop/DesktopEntry.h"

#include <QFile>

namespace pravon {

namespace {

Error entryError(DesktopEntry::ErrorCode code, const QString &description) {
    return Error::make(DesktopEntry::errorDomain(), int(code), description);
}

// The general escapes of a string value: \s \n \t \r \\ (others stay as they are).
QString unescapeValue(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is copied; the same test keeps the
        // read of the next character in range.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // Both characters must survive here, because a \" in an Exec value is resolved only
            // later, by splitExec.
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// Empty items vanish, so the usual closing semicolon adds nothing: "a/b;;c/d;" gives a/b and c/d.
QStringList splitList(const QString &value) {
    QStringList items;
    for (const QString &item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (const QString trimmed = item.trimmed(); !trimmed.isEmpty())
            items << trimmed;
    return items;
}

} // namespace

Result<DesktopEntry> DesktopEntry::parse(const QByteArray &contents) {
    if (contents.size() > MaximumFileSize)
        return entryError(TooLarge, QStringLiteral("desktop file larger than %1 bytes").arg(MaximumFileSize));
    DesktopEntry entry;
    bool inEntryGroup = false, sawEntryGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        // Trimming also removes the carriage return of a file with CRLF line ends, which would
        // otherwise break the header comparison.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first group is the entry; the others (actions) are not read.
            if (sawEntryGroup)
                break;
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            if (!inEntryGroup)
                return entryError(NoEntryGroup, QStringLiteral("the first group is not [Desktop Entry]"));
            sawEntryGroup = true;
            continue;
        }
        if (!inEntryGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Covers a line without an equals sign (-1) and one with an empty key (0).
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Cut at the first equals sign only, so Exec=app --mode=x keeps "app --mode=x" whole. A
        // key given twice keeps its last value.
        const QString value = line.mid(equals + 1).trimmed();
        // Localised keys (Name[de]) are not used: the untranslated value is enough here.
        if (key == QLatin1String("Type"))
            entry.type_ = unescapeValue(value);
        else if (key == QLatin1String("Name"))
            entry.name_ = unescapeValue(value);
        else if (key == QLatin1String("Icon"))
            entry.icon_ = unescapeValue(value);
        else if (key == QLatin1String("Exec"))
            entry.exec_ = unescapeValue(value);
        else if (key == QLatin1String("TryExec"))
            entry.tryExec_ = unescapeValue(value);
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes_ = splitList(value);
        else if (key == QLatin1String("Hidden"))
            entry.hidden_ = value == QLatin1String("true");
    }
    if (!sawEntryGroup)
        return entryError(NoEntryGroup, QStringLiteral("no [Desktop Entry] group"));
    return entry;
}

Result<DesktopEntry> DesktopEntry::load(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entryError(Unreadable, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The one byte past the limit lets parse see that the file is too large; reading exactly the
    // limit would pass a truncated file off as a complete one.
    const QByteArray contents = file.read(MaximumFileSize + 1);
    return parse(contents);
}

// hasArgument is kept apart from current so that "" yields an empty argument instead of none.
// Quotes do not end an argument: a"b c"d becomes the single argument ab cd.
Result<QStringList> DesktopEntry::splitExec(const QString &exec) {
    QStringList arguments;
    QString current;
    bool inQuotes = false, hasArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                // Only a quote, backquote, dollar sign or backslash loses the backslash before it;
                // before other characters, and outside quotes, the backslash is kept.
                current += exec.at(++i);
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            hasArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (hasArgument) {
                arguments << current;
                current.clear();
                hasArgument = false;
                if (arguments.size() > MaximumExecArguments)
                    return entryError(BadExecLine, QStringLiteral("too many arguments in the Exec line"));
            }
        } else {
            current += c;
            hasArgument = true;
        }
    }
    if (inQuotes)
        return entryError(BadExecLine, QStringLiteral("unbalanced quotes in the Exec line"));
    if (hasArgument)
        arguments << current;
    if (arguments.isEmpty())
        return entryError(BadExecLine, QStringLiteral("empty Exec line"));
    return arguments;
}

Result<QStringList> DesktopEntry::execArguments(const QString &url, const QString &desktopFilePath) const {
    // The URL stays one argument whatever it holds: no shell ever reads the line.
    Result<QStringList> split = splitExec(exec_);
    if (!split)
        return split.error();
    QStringList out;
    bool urlUsed = false;
    for (const QString &word : split.value()) {
        // A word that is just a URL code disappears when the URL is empty, rather than becoming an
        // empty argument. urlUsed is set either way and shared with the codes inside longer words,
        // so "viewer %u %U" receives the URL once.
        if (word == QLatin1String("%u") || word == QLatin1String("%U") || word == QLatin1String("%f") ||
            word == QLatin1String("%F")) {
            if (!urlUsed && !url.isEmpty())
                out << url;
            urlUsed = true;
            continue;
        }
        // Handled as a whole word because it produces two arguments, which a replacement inside a
        // word could not.
        if (word == QLatin1String("%i")) {
            if (!icon_.isEmpty())
                out << QStringLiteral("--icon") << icon_;
            continue;
        }
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QChar c = word.at(i);
            // A percent sign that ends the word has no code after it and stays as it is.
            if (c != QLatin1Char('%') || i + 1 >= word.size()) {
                expanded += c;
                continue;
            }
            const QChar code = word.at(++i);
            switch (code.unicode()) {
            case '%':
                expanded += QLatin1Char('%');
                break;
            case 'c':
                expanded += name_;
                break;
            case 'k':
                expanded += desktopFilePath;
                break;
            case 'u':
            case 'f':
                // With --open=%u the URL joins the option in one argument; if an earlier word
                // already took the URL, --open= remains.
                if (!urlUsed)
                    expanded += url;
                urlUsed = true;
                break;
            // Inside a longer word these expand to nothing, and %U and %F leave urlUsed unchanged.
            case 'U':
            case 'F':
            case 'i':
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
                break;
            default:
                // An unknown code makes the word unusable; it is left out.
                dropped = true;
            }
        }
        // A word whose codes expanded to nothing, such as %d, is left out, while an argument
        // already empty in the Exec line, written as "", is passed on.
        if (!dropped && !(expanded.isEmpty() && !word.isEmpty()))
            out << expanded;
    }
    // Reached for a line holding nothing but codes that vanished, for example %u with an empty
    // URL.
    if (out.isEmpty())
        return entryError(BadExecLine, QStringLiteral("the Exec line names no program"));
    return out;
}

} // namespace pravon
