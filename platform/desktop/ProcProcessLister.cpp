#include "platform/desktop/ProcProcessLister.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace pravon {

std::vector<qint64> ProcProcessLister::processesRunning(const QString &executablePath) {
    std::vector<qint64> found;
    const QString wanted = QFileInfo(executablePath).canonicalFilePath();
    if (wanted.isEmpty())
        return found;
    const QStringList entries = QDir(procFolder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        QString target =
            QFileInfo(procFolder_ + QLatin1Char('/') + entry + QStringLiteral("/exe")).symLinkTarget();
        // A replaced or deleted program shows as "<path> (deleted)": not the file asked about.
        if (target == wanted)
            found.push_back(pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace pravon
