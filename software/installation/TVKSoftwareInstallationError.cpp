#include "software/installation/TVKSoftwareInstallationError.h"

#include "base/core/TVKNumberFormattingAdditions.h"
#include "platform/foundation/Bundle.h"
#include "software/downloads/TVKFileDownloadTask.h"

namespace pravon::TVKSoftwareInstallationError {

Error com_qz_tarvik_notEnoughRequiredSpaceErrorWithSize(std::optional<quint64> requiredSize,
                                                        std::optional<quint64> freeSize, const QUrl &fileURL) {
    using TVKNumberFormattingAdditions::com_qz_tarvik_humanReadableFileSizeStringValue;
    const QString format = Bundle::mainBundle().localizedString(
        DescriptionKey,
        QStringLiteral(
            "Pravon requires at least %1 of available space on this computer to install selected "
            "items, but only %2 is available. Please make more space available by deleting files and "
            "try again."));
    const QVariant required = requiredSize ? QVariant::fromValue(*requiredSize) : QVariant();
    const QVariant free = freeSize ? QVariant::fromValue(*freeSize) : QVariant();
    QVariantMap info;
    info.insert(Error::LocalizedDescriptionKey,
                format.arg(com_qz_tarvik_humanReadableFileSizeStringValue(required),
                           com_qz_tarvik_humanReadableFileSizeStringValue(free)));
    if (requiredSize)
        info.insert(RequiredSizeKey, QVariant::fromValue(*requiredSize));
    if (freeSize)
        info.insert(FreeSizeKey, QVariant::fromValue(*freeSize));
    if (!fileURL.isEmpty())
        info.insert(URLErrorKey, fileURL);
    return Error(TVKFileDownloadTask::ErrorDomain, NotEnoughRequiredSpaceCode, info);
}

} // namespace pravon::TVKSoftwareInstallationError
