#include "software/downloads/TVKDownloadFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pravon::TVKDownloadFileNames {

namespace {

// Tries per name before giving up (a folder full of numbered copies, or an unwritable folder).
constexpr quint64 MaximumNumber = 10000;

// The value of a Content-Disposition parameter, unquoted; null when absent. Parameters are split
// on ';' outside quoted strings (RFC 6266, RFC 9110 quoted-string).
QByteArray dispositionParameter(const QByteArray &field, const QByteArray &name) {
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false, escaped = false;
    for (char c : field) {
        if (escaped) {
            current += c;
            escaped = false;
        } else if (quoted && c == '\\') {
            current += c;
            escaped = true;
        } else if (c == '"') {
            current += c;
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(current);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq <= 0 || part.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            QByteArray unquoted;
            for (qsizetype j = 1; j + 1 < value.size(); ++j) {
                if (value[j] == '\\' && j + 2 < value.size())
                    ++j;
                unquoted += value[j];
            }
            value = unquoted;
        }
        return value.isNull() ? QByteArray("") : value;
    }
    return {};
}

// RFC 8187 ext-value: charset'language'percent-encoded; only UTF-8 is taken.
QString extendedValue(const QByteArray &value) {
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    if (second < 0 || value.left(first).toLower() != "utf-8")
        return {};
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.mid(second + 1)));
}

// Cuts `text` to at most `bytes` bytes of UTF-8 without splitting a character.
QString truncatedUtf8(const QString &text, int bytes) {
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, length);
        const int size = int(piece.toUtf8().size());
        if (used + size > bytes)
            break;
        out += piece;
        used += size;
        i += length - 1;
    }
    return out;
}

void splitExtension(const QString &name, QString &base, QString &extension) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot + 1 < name.size()) {
        base = name.left(dot);
        extension = name.mid(dot + 1);
    } else {
        base = name;
        extension.clear();
    }
}

} // namespace

QString sanitizedFileName(const QString &suggested) {
    QString name = suggested;
    const qsizetype separator = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (separator >= 0)
        name = name.mid(separator + 1);
    QString cleaned;
    for (const QChar c : std::as_const(name)) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0 || c.category() == QChar::Other_Format)
            continue;
        cleaned += c;
    }
    while (!cleaned.isEmpty() && (cleaned.front() == QLatin1Char('.') || cleaned.front().isSpace()))
        cleaned.remove(0, 1);
    while (!cleaned.isEmpty() && cleaned.back().isSpace())
        cleaned.chop(1);
    if (cleaned.isEmpty())
        return FallbackName;
    if (cleaned.toUtf8().size() > MaximumNameBytes) {
        QString base, extension;
        splitExtension(cleaned, base, extension);
        if (!extension.isEmpty() && extension.toUtf8().size() <= 16) {
            const int room = MaximumNameBytes - int(extension.toUtf8().size()) - 1;
            cleaned = truncatedUtf8(base, room) + QLatin1Char('.') + extension;
        } else {
            cleaned = truncatedUtf8(cleaned, MaximumNameBytes);
        }
    }
    return cleaned;
}

QString suggestedFileName(const QList<QPair<QByteArray, QByteArray>> &headers, const QUrl &url) {
    for (const auto &header : headers) {
        if (header.first.compare("Content-Disposition", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray extended = dispositionParameter(header.second, "filename*");
        if (!extended.isNull()) {
            const QString value = extendedValue(extended);
            if (!value.isEmpty())
                return sanitizedFileName(value);
        }
        const QByteArray plain = dispositionParameter(header.second, "filename");
        if (!plain.isEmpty())
            return sanitizedFileName(QString::fromUtf8(plain));
    }
    const QString path = url.path(QUrl::FullyEncoded);
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return sanitizedFileName(QString::fromUtf8(QByteArray::fromPercentEncoding(last.toUtf8())));
}

QString numberedName(const QString &name, quint64 n, NumberStyle style) {
    QString base, extension;
    splitExtension(name, base, extension);
    // Joined, not formatted: a name may hold "%1" or "%2" itself.
    const QString numbered = base +
                             (style == NumberStyle::Spaced ? QStringLiteral(" (") : QStringLiteral("(")) +
                             QString::number(n) + QLatin1Char(')');
    return extension.isEmpty() ? numbered : numbered + QLatin1Char('.') + extension;
}

QString nextFreePath(const QString &folder, const QString &name, NumberStyle style) {
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    for (quint64 n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = dir.filePath(numberedName(name, n, style));
    return candidate;
}

Result<QString> createUniqueFile(const QString &folder, const QString &name, NumberStyle style) {
    const QDir dir(folder);
    int lastErrno = EEXIST;
    for (quint64 n = 1; n <= MaximumNumber; ++n) {
        const QString candidate = dir.filePath(n == 1 ? name : numberedName(name, n, style));
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        lastErrno = errno;
        if (lastErrno != EEXIST)
            break;
    }
    return POSIXError::withSystemDescription(lastErrno);
}

} // namespace pravon::TVKDownloadFileNames
