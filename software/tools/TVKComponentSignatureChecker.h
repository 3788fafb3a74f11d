// Reads the signing information of one of our programs: its detached signature (where
// TVKProgramSignature finds it: beside the program in a build tree, in the installation's data
// folder for an installed program) is checked against the trust anchors and, when it holds, the
// completion receives a map with "assessment:verdict" (true) and "assessment:originator" (the
// signing origin). A rejected signature is a rejection: the completion receives nullopt and
// rejection() says why.
//
// A check may be begun before its checker exists (startEarly: the program's own, started before
// the application object, so that it runs while the window is built): the first checker made for
// the same component and trust anchors then takes that check's outcome instead of checking again.
//
// Threads: lives on the thread that makes it (which runs a Qt event loop); the check runs on the
// thread pool and the completion is called on the owner's thread, at most once per check. One
// check at a time; cancel() (or destruction) drops the completion. startEarly: any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "software/tools/TVKSignatureTrust.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace pravon {

class TVKComponentSignatureChecker : public QObject {
    Q_OBJECT
public:
    static inline const QString VerdictKey = QStringLiteral("assessment:verdict");
    static inline const QString OriginatorKey = QStringLiteral("assessment:originator");
    using Completion = std::function<void(std::optional<QVariantMap>)>;

    // The trust anchors are those of the settings unless given.
    explicit TVKComponentSignatureChecker(const QString &componentPath, QObject *parent = nullptr);
    TVKComponentSignatureChecker(const QString &componentPath, const TVKSignatureTrust &trust, QObject *parent = nullptr);
    ~TVKComponentSignatureChecker() override;

    // Begins checking the component with the trust anchors at once, on a thread of its own, for
    // the first checker later made for the same component and anchors; replaces an earlier
    // early check that no checker took.
    static void startEarly(const QString &componentPath, const TVKSignatureTrust &trust);

    QString componentPath() const { return componentPath_; }
    // Starts a check; nothing without a completion or while one runs. Without a path the
    // completion receives nullopt at once.
    void obtainSignatureInfoWithCompletion(Completion completion);
    bool isChecking() const { return watcher_ != nullptr; }
    void cancel();
    // Why the last check was rejected.
    std::optional<Error> rejection() const { return rejection_; }

private:
    using Outcome = std::optional<Result<QString>>;

    QString componentPath_;
    TVKSignatureTrust trust_;
    Completion completion_;
    QPointer<QFutureWatcher<Outcome>> watcher_;
    std::optional<Error> rejection_;
};

} // namespace pravon
