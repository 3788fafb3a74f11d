/*
 * Tests a folder against a signed list of hashes kept inside it, and separately compares the
 * identifier and version in its bundle metadata with expected ones. For the signature, the
 * manifest is opened once, verified and read through that one descriptor, and parsed into a map of
 * relative path to hash. The folder tree is then walked against the map, and each file that
 * matches is erased from it. The folder is valid only when no entry fails and the map ends empty.
 */
#include "software/tools/TVKBundleChecker.h"

#include "platform/foundation/Bundle.h"
#include "software/tools/TVKDetachedSignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

namespace {

// An open regular file (never through a link), closed when it goes.
class OpenFile {
public:
    // O_NOFOLLOW makes the open fail when the last path component is a link. O_NONBLOCK keeps it
    // from waiting on a FIFO without a writer, since the file type is only known after the fstat
    // below.
    explicit OpenFile(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    bool isOpen() const { return fd_ >= 0; }
    // Opening this path reaches the file already held, even if its name has since been given to
    // another one. It is usable only while this object lives.
    QString procPath() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }
    // The whole content from the start, at most `limit` bytes; nullopt on a read error or when
    // the file is longer.
    std::optional<QByteArray> readAll(qint64 limit) const {
        QFile file;
        // Earlier reads move the shared offset, hence the rewind. DontCloseHandle leaves the
        // descriptor to the destructor; otherwise the QFile would close it on return.
        if (::lseek(fd_, 0, SEEK_SET) != 0 ||
            !file.open(fd_, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return std::nullopt;
        // One byte beyond the limit is requested so that a longer file shows: with a limit of 10,
        // a 10-byte file passes, while an 11-byte one yields 11 bytes and is refused.
        QByteArray data = file.read(limit + 1);
        if (data.size() > limit || file.error() != QFileDevice::NoError)
            return std::nullopt;
        return data;
    }
    std::optional<QByteArray> sha256() const {
        QFile file;
        if (::lseek(fd_, 0, SEEK_SET) != 0 ||
            !file.open(fd_, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return std::nullopt;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Hashes from the device in pieces, so a large file is not held in memory whole.
        if (!hash.addData(&file))
            return std::nullopt;
        return hash.result();
    }

private:
    int fd_ = -1;
};

bool isSafeRelativePath(const QString &path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    // Empty parts are kept by the split, so "a//b" and "a/" are refused as well as "a/../b". Only
    // whole parts count: "..a" passes.
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

// The manifest's entries (relative path to hash); nullopt when it is not of the sha256sum form,
// names a file twice or names the manifest or its signature.
std::optional<QHash<QString, QByteArray>> parseManifest(const QByteArray &manifest) {
    static const QRegularExpression line(QStringLiteral("\\A([0-9A-Fa-f]{64}) [ *](.+)\\z"));
    const QString signatureName = TVKBundleChecker::ManifestName + TVKDetachedSignature::SignatureSuffix;
    QHash<QString, QByteArray> entries;
    for (const QByteArray &raw : manifest.split('\n')) {
        // The newline ending the last line leaves an empty piece here. An empty manifest therefore
        // gives an empty map, not nullopt.
        if (raw.isEmpty())
            continue;
        // sha256sum marks an escaped name with a leading backslash; no name of ours needs one.
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        if (!match.hasMatch())
            return std::nullopt;
        const QString path = match.captured(2);
        // The walk skips the manifest and its signature, so an entry for either would never be
        // erased from the map. A repeated path would overwrite the earlier hash.
        if (!isSafeRelativePath(path) || path == TVKBundleChecker::ManifestName || path == signatureName ||
            entries.contains(path))
            return std::nullopt;
        entries.insert(path, QByteArray::fromHex(match.captured(1).toLatin1()));
    }
    return entries;
}

TVKBundleChecker::SignatureStatus statusOfRejection(const Error &error) {
    switch (error.code) {
    case TVKDetachedSignature::MissingSignature:
        return TVKBundleChecker::Unsigned;
    case TVKDetachedSignature::MalformedSignature:
    case TVKDetachedSignature::MissingFile:
    case TVKDetachedSignature::ContentMismatch:
        return TVKBundleChecker::Broken;
    case TVKDetachedSignature::NoTrustAnchors:
    case TVKDetachedSignature::UntrustedSigner:
    case TVKDetachedSignature::ExpiredCertificate:
    case TVKDetachedSignature::OriginMismatch:
        return TVKBundleChecker::NotVerifiable;
    default:
        return TVKBundleChecker::NoCheck;
    }
}

} // namespace

TVKBundleChecker::SignatureStatus TVKBundleChecker::checkSignatureForBundleAtPath(const QString &path) {
    return checkSignatureForBundleAtPath(path, TVKSignatureTrust::fromSettings());
}

TVKBundleChecker::SignatureStatus
TVKBundleChecker::checkSignatureForBundleAtPath(const QString &path, const TVKSignatureTrust &trust,
                                                const QString &expectedOrigin) {
    const QFileInfo bundle(path);
    if (path.isEmpty() || bundle.isSymLink() || !bundle.isDir())
        return NoCheck;
    const QDir folder(bundle.absoluteFilePath());
    const QString manifestPath = folder.filePath(ManifestName);
    const QString signatureName = ManifestName + TVKDetachedSignature::SignatureSuffix;
    const bool hasSignature = QFileInfo(folder.filePath(signatureName)).exists();
    const OpenFile manifestFile(manifestPath);
    // Without a readable manifest, a leftover signature or a link in the manifest's place means
    // Broken; with neither, the folder counts as Unsigned.
    if (!manifestFile.isOpen())
        return hasSignature || QFileInfo(manifestPath).isSymLink() ? Broken : Unsigned;

    // The bytes verified are those of the open manifest, and those are the bytes read below.
    const Result<QString> verdict =
        TVKDetachedSignature::verify(manifestPath, trust, expectedOrigin, manifestFile.procPath());
    if (!verdict.ok())
        return statusOfRejection(verdict.error());
    const std::optional<QByteArray> manifest = manifestFile.readAll(MaxManifestBytes);
    if (!manifest)
        return NoCheck;
    std::optional<QHash<QString, QByteArray>> sealed = parseManifest(*manifest);
    if (!sealed)
        return Unsupported;

    int entries = 0;
    QDirIterator walk(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString entryPath = walk.next();
        // Directories and the manifest pair count too. Exactly MaxEntries entries are still
        // checked; one more ends the walk without a verdict.
        if (++entries > MaxEntries)
            return NoCheck;
        const QFileInfo entry = walk.fileInfo();
        const QString relative = folder.relativeFilePath(entryPath);
        // Must precede the directory test: isDir() follows links, so a link to a directory would
        // be skipped as a plain one.
        if (entry.isSymLink())
            return Broken;
        if (entry.isDir())
            continue;
        if (relative == ManifestName || relative == signatureName)
            continue;
        const auto expected = sealed->constFind(relative);
        if (expected == sealed->constEnd())
            return Broken; // added after signing, or not a plain file
        const OpenFile file(entryPath);
        const std::optional<QByteArray> hash = file.isOpen() ? file.sha256() : std::nullopt;
        if (!hash || *hash != *expected)
            return Broken;
        sealed->erase(expected);
    }
    // Whatever is left was listed but is gone.
    return sealed->isEmpty() ? Valid : Broken;
}

bool TVKBundleChecker::checkCorrectnessOfBundleID(const QString &bundleID, const QString &version,
                                                  const QString &path) {
    // Null means "not asked", while an empty string is a real expectation. With both null the path
    // is not even looked at; with one null, only the other value is compared.
    if (bundleID.isNull() && version.isNull())
        return true;
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir())
        return false;
    const Bundle bundle(folder.absoluteFilePath(),
                        QDir(folder.absoluteFilePath()).filePath(QStringLiteral("resources")));
    // A value that is missing or no text matches no expectation, not even an empty one.
    const auto matches = [&](const QString &key, const QString &expected) {
        const QVariant value = bundle.infoValue(key);
        return expected.isNull() || (value.typeId() == QMetaType::QString && value.toString() == expected);
    };
    return matches(Bundle::IdentifierKey, bundleID) && matches(Bundle::ShortVersionKey, version);
}

} // namespace pravon
