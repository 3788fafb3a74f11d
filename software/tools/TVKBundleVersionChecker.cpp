#include "software/tools/TVKBundleVersionChecker.h"

#include "base/logging/TVKLog.h"
#include "platform/foundation/Bundle.h"
#include "software/tools/TVKPackageVersionChecker.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace pravon {

TVKBundleVersionChecker::TVKBundleVersionChecker(const QString &bundleIdentifier, QObject *parent)
    : TVKBundleVersionChecker(bundleIdentifier, Locations(), parent) {}

TVKBundleVersionChecker::TVKBundleVersionChecker(const QString &bundleIdentifier, Locations locations,
                                                 QObject *parent)
    : QObject(parent), bundleIdentifier_(bundleIdentifier), locations_(std::move(locations)) {}

TVKBundleVersionChecker::~TVKBundleVersionChecker() {
    cancel();
}

const QHash<QString, QString> &TVKBundleVersionChecker::knownPackagesInfo() {
    static const QHash<QString, QString> known{
        {QStringLiteral("com.qz.ScandrilMac"), QStringLiteral("qz/QZ Scandril")}};
    return known;
}

QString TVKBundleVersionChecker::bundleVersionFromInfoDictionary(const QVariantMap &info) {
    const QVariant shortVersion = info.value(Bundle::ShortVersionKey);
    if (shortVersion.typeId() != QMetaType::QString)
        return QString();
    const QVariant build = info.value(Bundle::VersionKey);
    if (build.typeId() == QMetaType::QString && !build.toString().isEmpty())
        return shortVersion.toString() + QLatin1Char('.') + build.toString();
    return shortVersion.toString();
}

QString TVKBundleVersionChecker::literalPattern(const QString &text) {
    QString pattern;
    pattern.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') ||
            c == QLatin1Char(']') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

QStringList TVKBundleVersionChecker::ownersFromSearchOutput(const QByteArray &output, const QString &path) {
    const QByteArray suffix = ": " + path.toUtf8();
    for (const QByteArray &line : output.split('\n')) {
        if (!line.endsWith(suffix) || line.startsWith("diversion by "))
            continue;
        QStringList owners;
        for (const QByteArray &owner : line.left(line.size() - suffix.size()).split(',')) {
            const QByteArray name = owner.trimmed();
            const qsizetype colon = name.indexOf(':');
            owners << QString::fromUtf8(colon < 0 ? name : name.left(colon));
        }
        return owners;
    }
    return {};
}

QString TVKBundleVersionChecker::desktopEntryPath() const {
    return QDir(locations_.desktopEntriesFolder)
        .absoluteFilePath(bundleIdentifier_ + QStringLiteral(".desktop"));
}

void TVKBundleVersionChecker::checkBundleVersion(Completion completion) {
    if (!completion || checking_)
        return;
    checking_ = true;
    completion_ = std::move(completion);
    // An identifier names one file in the desktop entries folder.
    if (bundleIdentifier_.isEmpty() || bundleIdentifier_.contains(QLatin1Char('/')) ||
        bundleIdentifier_.contains(QChar(0)) || bundleIdentifier_.startsWith(QLatin1Char('.'))) {
        TVKLog(LogLevel::Warning, "[TVKBundleVersionChecker] - Cannot create bundle query");
        QTimer::singleShot(0, this, [this] { completeWithVersion(QString()); });
        return;
    }
    QStringList arguments;
    if (!locations_.adminFolder.isEmpty())
        arguments << QStringLiteral("--admindir=") + locations_.adminFolder;
    arguments << QStringLiteral("--search") << literalPattern(desktopEntryPath());
    invocation_ = new TVKCommandLineToolInvocation(TVKPackageVersionChecker::ToolPath, arguments, this);
    invocation_->setDelegate(this);
    invocation_->invoke();
}

void TVKBundleVersionChecker::commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *, int status,
                                                                 const QByteArray &output) {
    // The tool ends with status 1 when no package owns the path.
    const QStringList owners =
        status == 0 ? ownersFromSearchOutput(output, desktopEntryPath()) : QStringList();
    if (owners.isEmpty()) {
        TVKLog(LogLevel::Info, "[TVKBundleVersionChecker] - Bundle is not found");
        completeWithVersion(QString());
        return;
    }
    packageChecker_ = new TVKPackageVersionChecker(owners.first(), locations_.adminFolder, this);
    packageChecker_->checkInstalledVersion([this](const QString &version) { completeWithVersion(version); });
}

void TVKBundleVersionChecker::completeWithVersion(const QString &version) {
    Completion callback = std::exchange(completion_, nullptr);
    stop();
    if (!callback)
        return;
    QString found = version;
    if (!found.isNull()) {
        TVKLog(LogLevel::Debug, "[TVKBundleVersionChecker] - Found bundle with version %@", found);
    } else {
        found = obtainVersionForKnownPackage();
        if (!found.isNull())
            TVKLog(LogLevel::Debug, "[TVKBundleVersionChecker] - Found known bundle with version %@", found);
        else
            TVKLog(LogLevel::Warning, "[TVKBundleVersionChecker] - Bundle is not found");
    }
    callback(found);
}

QString TVKBundleVersionChecker::obtainVersionForKnownPackage() const {
    const auto entry = knownPackagesInfo().constFind(bundleIdentifier_);
    if (entry == knownPackagesInfo().constEnd())
        return QString();
    const QString path = QDir(locations_.applicationsFolder).filePath(*entry);
    if (!QFileInfo(path).isDir())
        return QString();
    const Bundle bundle(path, QDir(path).filePath(QStringLiteral("resources")));
    if (bundle.bundleIdentifier() != bundleIdentifier_)
        return QString();
    return bundleVersionFromInfoDictionary(bundle.infoDictionary());
}

void TVKBundleVersionChecker::stop() {
    checking_ = false;
    // Both are children of this checker; they go later, as one may be reporting right now.
    if (invocation_) {
        invocation_->setDelegate(nullptr);
        invocation_->cancel();
        invocation_->deleteLater();
        invocation_ = nullptr;
    }
    if (packageChecker_) {
        packageChecker_->cancel();
        packageChecker_->deleteLater();
        packageChecker_ = nullptr;
    }
}

void TVKBundleVersionChecker::cancel() {
    completion_ = nullptr;
    stop();
}

} // namespace pravon
