// A mimeapps.list file parsed apart from reading it: the default applications, added and removed
// associations of each MIME type, as desktop-file ids in the file's order. Stateless values; any
// thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace pravon {

class MimeAppsList {
public:
    // The largest file read; the rest of a larger one is ignored.
    static constexpr qsizetype MaximumFileSize = 256 * 1024;

    static MimeAppsList parse(const QByteArray &contents);
    // Reads and parses the file; a missing or unreadable file is an empty list.
    static MimeAppsList load(const QString &path);

    QStringList defaultApplications(const QString &mimeType) const { return defaults_.value(mimeType); }
    QStringList addedAssociations(const QString &mimeType) const { return added_.value(mimeType); }
    QStringList removedAssociations(const QString &mimeType) const { return removed_.value(mimeType); }

private:
    QHash<QString, QStringList> defaults_, added_, removed_;
};

} // namespace pravon
