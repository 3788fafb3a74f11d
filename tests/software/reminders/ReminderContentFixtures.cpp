/*
 * Builds content bundles on disk for the tests, then optionally signs or zips them. The steps work
 * on a folder path and keep no state, so the order is the caller's to keep: lay the bundle out
 * with makeBundle, sign it once its files are final, and zip it last so that the manifest and
 * signature go into the archive. A file changed after signing no longer matches its manifest line.
 * The steps that write to disk report failure as false and leave what they had written in place.
 */
#include "tests/software/reminders/ReminderContentFixtures.h"

#include "tests/software/TestSigning.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>

namespace pravon::test {

// The result of mkpath is not looked at, since a missing folder makes the open fail. An existing
// file is replaced, and a short write counts as failure.
bool ReminderContentFixtures::writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool ReminderContentFixtures::makeBundle(const QString &path, const QString &identifier,
                                         const QString &version, const QJsonObject &info,
                                         const QMap<QString, QByteArray> &files) {
    // The two arguments win over the same keys in `info`. An empty argument adds nothing, so a
    // test can leave a key out altogether or set it through `info`.
    QJsonObject values = info;
    if (!identifier.isEmpty())
        values.insert(QStringLiteral("CFBundleIdentifier"), identifier);
    if (!version.isEmpty())
        values.insert(QStringLiteral("CFBundleShortVersionString"), version);
    bool ok =
        writeFile(QDir(path).filePath(QStringLiteral("resources/Info.json")), QJsonDocument(values).toJson());
    // The write stands before `&& ok`, so the remaining files are still written after one fails.
    // Info.json was written first, so an entry for resources/Info.json in `files` replaces it.
    for (auto file = files.begin(); file != files.end(); ++file)
        ok = writeFile(QDir(path).filePath(file.key()), file.value()) && ok;
    return ok;
}

bool ReminderContentFixtures::signBundle(const QString &path, const TestSigningIdentity &signer,
                                         const TestSigningIdentity *issuer) {
    QStringList files;
    QDirIterator walk(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        // Names are relative because sha256sum runs inside the bundle and prints them as it got
        // them. The manifest cannot hold its own checksum and the signature is made after it, so
        // both are left out; this also lets a bundle be signed again.
        const QString relative = QDir(path).relativeFilePath(walk.next());
        if (relative != QLatin1String("SHA256SUMS") && relative != QLatin1String("SHA256SUMS.sig"))
            files << relative;
    }
    QProcess sha256sum;
    sha256sum.setWorkingDirectory(path);
    // The bundle needs at least one file, as sha256sum without names reads its standard input.
    sha256sum.start(QStringLiteral("/usr/bin/sha256sum"), files);
    if (!sha256sum.waitForFinished(60000) || sha256sum.exitCode() != 0)
        return false;
    const QString manifest = QDir(path).filePath(QStringLiteral("SHA256SUMS"));
    return writeFile(manifest, sha256sum.readAllStandardOutput()) && signer.signFile(manifest, issuer);
}

bool ReminderContentFixtures::zipFolder(const QString &folder, const QString &zipPath) {
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, QFile::encodeName(zipPath).constData()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    bool ok = true;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext() && ok) {
        // A folder's entry name ends in a slash, as zip archives mark folders: "resources/" beside
        // "resources/Info.json".
        const QString path = walk.next();
        const QFileInfo info(path);
        const QString name =
            QDir(folder).relativeFilePath(path) + (info.isDir() ? QStringLiteral("/") : QString());
        QByteArray content;
        if (!info.isDir()) {
            QFile file(path);
            ok = file.open(QIODevice::ReadOnly);
            content = file.readAll();
        }
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, QFile::encodeName(name).constData());
        archive_entry_set_filetype(entry, info.isDir() ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, info.isDir() ? 0755 : 0644);
        // The size belongs to the entry's header, so the content is read in full first. Folders
        // and empty files have size 0 and skip the data write.
        archive_entry_set_size(entry, content.size());
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && !content.isEmpty())
            ok = archive_write_data(a, content.constData(), size_t(content.size())) == content.size();
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so its result counts too. It stands before `&&
    // ok` so that the archive is closed after an earlier failure as well.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// The colour is a raw 0xAARRGGBB pixel value: 0xff00ff00 is opaque green. Without the leading ff
// the image would be transparent.
QByteArray ReminderContentFixtures::pngImage(int size, unsigned colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace pravon::test
