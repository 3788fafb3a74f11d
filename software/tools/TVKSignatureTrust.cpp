#include "software/tools/TVKSignatureTrust.h"

#include <QDir>
#include <QFileInfo>

namespace pravon {

TVKSignatureTrust TVKSignatureTrust::fromSettings(const UserDefaults &defaults) {
    const QVariant value = defaults.objectForKey(TrustAnchorsKey);
    QStringList paths = value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList
                            ? value.toStringList()
                            : QStringList{value.toString()};
    paths.removeAll(QString());
    paths.removeAll(QStringLiteral(""));
    return TVKSignatureTrust(paths);
}

namespace {

QString resolvedFolder(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

} // namespace

QString TVKSignatureTrust::defaultAnchorPath(const QString &programFolder, const QString &installedAnchor,
                                            const QString &buildTreeAnchor, const QString &buildTree) {
    const QString installed = QDir::cleanPath(QDir(programFolder).filePath(installedAnchor));
    if (QFileInfo(installed).isFile())
        return installed;
    const QString folder = resolvedFolder(programFolder);
    const QString tree = buildTree.isEmpty() ? QString() : resolvedFolder(buildTree);
    const bool inBuildTree = !tree.isEmpty() && (folder == tree || folder.startsWith(tree + QLatin1Char('/')));
    return inBuildTree ? buildTreeAnchor : installed;
}

} // namespace pravon
