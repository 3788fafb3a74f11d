/*
 * Collects the default, added and removed associations of a mimeapps.list text, each in its own
 * hash from MIME type to desktop-file ids. While parse walks the lines, a pointer to the current
 * group's hash decides where entries go; it is null before the first header and in other groups,
 * so their lines are skipped.
 */
#include "platform/desktop/MimeAppsList.h"

#include <QFile>

namespace pravon {

MimeAppsList MimeAppsList::parse(const QByteArray &contents) {
    MimeAppsList list;
    QHash<QString, QStringList> *group = nullptr;
    for (const QByteArray &rawLine : contents.left(MaximumFileSize).split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (line == QLatin1String("[Default Applications]"))
                group = &list.defaults_;
            else if (line == QLatin1String("[Added Associations]"))
                group = &list.added_;
            else if (line == QLatin1String("[Removed Associations]"))
                group = &list.removed_;
            else
                group = nullptr;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!group || equals <= 0)
            continue;
        const QString mimeType = line.left(equals).trimmed();
        // A type that appears again extends its existing list, and a repeated id keeps its first
        // place: a.desktop;b.desktop;a.desktop gives a.desktop, b.desktop.
        QStringList &ids = (*group)[mimeType];
        for (const QString &id : line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (const QString trimmed = id.trimmed(); !trimmed.isEmpty() && !ids.contains(trimmed))
                ids << trimmed;
    }
    return list;
}

MimeAppsList MimeAppsList::load(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.read(MaximumFileSize));
}

} // namespace pravon
