#include "software/tools/TVKProgramSignature.h"

#include "software/tools/TVKDetachedSignature.h"

#include <QDir>
#include <QFileInfo>

// The installed layout, relative to the prefix, from the build (software/tools/CMakeLists.txt).
#if !defined(PRAVON_INSTALLED_PROGRAMS_DIR) || !defined(PRAVON_INSTALLED_TOOLS_DIR) ||                       \
    !defined(PRAVON_INSTALLED_SIGNATURES_DIR)
#error "the build names the installed program and signature folders"
#endif

namespace pravon {

QString TVKProgramSignature::programsFolder() {
    return QStringLiteral(PRAVON_INSTALLED_PROGRAMS_DIR);
}
QString TVKProgramSignature::toolsFolder() {
    return QStringLiteral(PRAVON_INSTALLED_TOOLS_DIR);
}
QString TVKProgramSignature::signaturesFolder() {
    return QStringLiteral(PRAVON_INSTALLED_SIGNATURES_DIR);
}

QString TVKProgramSignature::installationPrefix(const QString &programPath) {
    if (programPath.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(QFileInfo(programPath).absolutePath());
    for (const QString &installed : {programsFolder(), toolsFolder()}) {
        const QString suffix = QLatin1Char('/') + installed;
        if (folder.endsWith(suffix)) {
            const QString prefix = folder.chopped(suffix.size());
            return prefix.isEmpty() ? QStringLiteral("/") : prefix;
        }
    }
    return QString();
}

QString TVKProgramSignature::signaturePath(const QString &programPath) {
    if (programPath.isEmpty())
        return QString();
    const QString prefix = installationPrefix(programPath);
    if (prefix.isEmpty())
        return programPath + TVKDetachedSignature::SignatureSuffix;
    return QDir::cleanPath(prefix + QLatin1Char('/') + signaturesFolder() + QLatin1Char('/') +
                           QFileInfo(programPath).fileName() + TVKDetachedSignature::SignatureSuffix);
}

Result<QString> TVKProgramSignature::verify(const QString &programPath, const TVKSignatureTrust &trust,
                                            const QString &expectedOrigin, const QString &contentPath) {
    return TVKDetachedSignature::verifyWithSignature(programPath, signaturePath(programPath), trust,
                                                     expectedOrigin, contentPath);
}

} // namespace pravon
