#include "platform/desktop/ProcProcessLister.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace pravon {

namespace {

// The most of a command line read: enough for a program and the arguments compared.
constexpr qint64 MaximumCommandLine = 64 * 1024;

QStringList commandLine(const QString &processFolder) {
    QFile file(processFolder + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QByteArray &word : file.read(MaximumCommandLine).split('\0'))
        words << QString::fromLocal8Bit(word);
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

} // namespace

std::vector<qint64> ProcProcessLister::processesRunning(const QString &executablePath,
                                                        const QStringList &leadingArguments) {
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
        const QString folder = procFolder_ + QLatin1Char('/') + entry;
        QString target = QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget();
        // A replaced or deleted program shows as "<path> (deleted)": not the file asked about.
        if (target != wanted)
            continue;
        if (!leadingArguments.isEmpty()) {
            const QStringList words = commandLine(folder);
            if (words.size() <= leadingArguments.size() ||
                words.mid(1, leadingArguments.size()) != leadingArguments)
                continue;
        }
        found.push_back(pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool ProcProcessLister::isRunning(qint64 pid) {
    if (pid <= 0)
        return false;
    QFile stat(procFolder_ + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "<pid> (<name>) <state> ...": the name may hold blanks and parentheses, the state follows
    // the last ")".
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

} // namespace pravon
