#include "software/tools/TVKPackageVersionChecker.h"

#include "base/logging/TVKLog.h"

#include <QRegularExpression>
#include <QTimer>

namespace pravon {

TVKPackageVersionChecker::TVKPackageVersionChecker(const QString &packageID, const QString &adminFolder, QObject *parent)
    : QObject(parent), packageID_(packageID), adminFolder_(adminFolder) {}

TVKPackageVersionChecker::~TVKPackageVersionChecker() { cancel(); }

bool TVKPackageVersionChecker::isValidPackageName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("\\A[a-z0-9][a-z0-9+.-]+\\z"));
    return name.size() <= 256 && pattern.match(name).hasMatch();
}

QString TVKPackageVersionChecker::installedVersionFromOutput(const QByteArray &output) {
    // Entries that count as installed: configured, or configured with triggers to run.
    static const QList<QByteArray> installedStates{"installed", "triggers-pending", "triggers-awaited"};
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QByteArray version = line.mid(tab + 1).trimmed();
        if (installedStates.contains(line.left(tab).trimmed()) && !version.isEmpty())
            return QString::fromUtf8(version);
    }
    return QString();
}

void TVKPackageVersionChecker::checkInstalledVersion(Completion completion) {
    if (!completion || started_)
        return;
    started_ = true;
    completion_ = std::move(completion);
    if (!isValidPackageName(packageID_)) {
        TVKLog(LogLevel::Warning, "[TVKPackageVersionChecker] - '%@' is no package name", packageID_);
        QTimer::singleShot(0, this, [this] {
            if (Completion callback = std::exchange(completion_, nullptr))
                callback(QString());
        });
        return;
    }
    QStringList arguments;
    if (!adminFolder_.isEmpty())
        arguments << QStringLiteral("--admindir=") + adminFolder_;
    arguments << QStringLiteral("--show") << QStringLiteral("--showformat=${db:Status-Status}\\t${Version}\\n")
              << packageID_;
    invocation_ = new TVKCommandLineToolInvocation(ToolPath, arguments, this);
    invocation_->setDelegate(this);
    invocation_->invoke();
}

void TVKPackageVersionChecker::commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *, int status,
                                                                  const QByteArray &output) {
    // The finished run stays, so that this checker never starts another.
    const QString version = status == 0 ? installedVersionFromOutput(output) : QString();
    if (Completion callback = std::exchange(completion_, nullptr))
        callback(version);
}

void TVKPackageVersionChecker::cancel() {
    completion_ = nullptr;
    if (invocation_) {
        invocation_->setDelegate(nullptr);
        invocation_->cancel();
    }
}

} // namespace pravon
