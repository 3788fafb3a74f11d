#include "screens/software/TVKWebPageViewLoader.h"

#include "base/logging/TVKLog.h"
#include "websetup/plugins/TVKPlugInLoader.h"
#include "buildpaths/SigningPaths.h"
#include "buildpaths/WebPageModulePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// The process's OpenGL share context, which the application object makes at its start when
// Qt::AA_ShareOpenGLContexts is set before it, and the web engine itself when it finds none. Exported by Qt's GUI library without a public
// declaration; the web engine declares them the same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace pravon {

namespace {

QString resolvedFolder(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

QString TVKWebPageViewLoader::modulePath(const QString &programFolder, const QString &installedModule,
                                         const QString &buildTreeModule, const QString &buildTree) {
    const QString installed = QDir::cleanPath(QDir(programFolder).filePath(installedModule));
    if (QFileInfo(installed).isFile())
        return installed;
    const QString folder = resolvedFolder(programFolder);
    const QString tree = buildTree.isEmpty() ? QString() : resolvedFolder(buildTree);
    const bool inBuildTree =
        !tree.isEmpty() && (folder == tree || folder.startsWith(tree + QLatin1Char('/')));
    return inBuildTree && !buildTreeModule.isEmpty() ? buildTreeModule : installed;
}

void TVKWebPageViewLoader::shareOpenGLContexts() {
    if (QT_PREPEND_NAMESPACE(qt_gl_global_share_context)())
        return;
    // Made as the application object makes it, and kept for the rest of the process.
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    // The views' contexts and the web engine share with the installed context itself; the
    // attribute that would have had the application object make it is not set now (Qt only
    // warns that it comes too late).
    QT_PREPEND_NAMESPACE(qt_gl_set_global_share_context)(context);
}

Result<ITVKWebPageViewMaker *> TVKWebPageViewLoader::load(const QString &path) {
    if (!QFileInfo(path).isFile())
        return Error::make(ErrorDomain, ModuleNotFound,
                           QStringLiteral("the web page module %1 is missing").arg(path));
    shareOpenGLContexts();
    // The loader lives as long as the process: the maker is the module's principal object.
    static std::vector<std::unique_ptr<TVKPlugInLoader>> loaders;
    auto loader = std::make_unique<TVKPlugInLoader>();
    Result<ITVKWebPageViewMaker *> maker = loader->load<ITVKWebPageViewMaker>(path);
    loaders.push_back(std::move(loader));
    return maker;
}

Result<ITVKWebPageViewMaker *> TVKWebPageViewLoader::openProgramModule() {
    const QString path = modulePath(
        QCoreApplication::applicationDirPath(), QStringLiteral(PRAVON_INSTALLED_WEBPAGE_MODULE),
        QString::fromUtf8(pravon::buildpaths::buildTreeWebPageModule()), QString::fromUtf8(pravon::buildpaths::buildTree()));
    Result<ITVKWebPageViewMaker *> loaded = load(path);
    if (loaded)
        TVKLog(LogLevel::Info, "[TVKWebPageViewLoader] - Opened the web page module %@", path);
    else
        TVKLog(LogLevel::Error, "[TVKWebPageViewLoader] - Cannot open the web page module %@: %@", path,
               loaded.error().localizedDescription());
    return loaded;
}

} // namespace pravon
