// The error the software screen shows when the disk lacks room for the chosen software: domain
// "com.qz.software_installation", code 11, with a localized description naming both sizes, the
// sizes under "TVKRequiredSize" and "TVKFreeSize" and the file URL under the URL error key when
// given. Stateless; any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QUrl>
#include <optional>

namespace pravon::TVKSoftwareInstallationError {

inline const QString RequiredSizeKey = QStringLiteral("TVKRequiredSize");
inline const QString FreeSizeKey = QStringLiteral("TVKFreeSize");
inline const QString URLErrorKey = QStringLiteral("NSURL");
inline const QString DescriptionKey = QStringLiteral("TVKNotEnoughAvailableSpaceToInstall");
inline constexpr int NotEnoughRequiredSpaceCode = 11;

Error com_qz_tarvik_notEnoughRequiredSpaceErrorWithSize(std::optional<quint64> requiredSize,
                                                        std::optional<quint64> freeSize, const QUrl &fileURL = {});

} // namespace pravon::TVKSoftwareInstallationError
