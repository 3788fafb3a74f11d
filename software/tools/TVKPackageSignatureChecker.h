// Checks a software package's detached signature: the verdict is true only when the signature
// holds for the package's bytes, the signer chains to one of the trust anchors (the maker's key)
// and the signing origin is the expected one. Any other outcome is false, and rejection() says
// why.
//
// Threads: lives on the thread that makes it (which runs a Qt event loop); the check runs on the
// thread pool and the completion is called on the owner's thread, at most once per check. One
// check at a time; cancel() (or destruction) drops the completion.
#pragma once

#include "platform/foundation/Error.h"
#include "software/tools/TVKSignatureTrust.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace pravon {

class TVKPackageSignatureChecker : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(bool verdict)>;

    // The trust anchors are those of the settings unless given.
    TVKPackageSignatureChecker(const QString &packagePath, const QString &expectedOrigin, QObject *parent = nullptr);
    TVKPackageSignatureChecker(const QString &packagePath, const QString &expectedOrigin, const TVKSignatureTrust &trust,
                               QObject *parent = nullptr);
    ~TVKPackageSignatureChecker() override;

    QString packagePath() const { return packagePath_; }
    QString expectedOrigin() const { return expectedOrigin_; }
    // Starts a check; nothing without a completion or while one runs.
    void checkSignatureWithCompletion(Completion completion);
    bool isChecking() const { return watcher_ != nullptr; }
    void cancel();
    // Why the last check said no; none after a yes.
    std::optional<Error> rejection() const { return rejection_; }

private:
    using Outcome = std::optional<Result<QString>>;

    QString packagePath_;
    QString expectedOrigin_;
    TVKSignatureTrust trust_;
    Completion completion_;
    QPointer<QFutureWatcher<Outcome>> watcher_;
    std::optional<Error> rejection_;
};

} // namespace pravon
