#include "software/tools/TVKPackageSignatureChecker.h"

#include "software/tools/TVKBackgroundCheck.h"
#include "software/tools/TVKDetachedSignature.h"

namespace pravon {

TVKPackageSignatureChecker::TVKPackageSignatureChecker(const QString &packagePath, const QString &expectedOrigin,
                                                       QObject *parent)
    : TVKPackageSignatureChecker(packagePath, expectedOrigin, TVKSignatureTrust::fromSettings(), parent) {}

TVKPackageSignatureChecker::TVKPackageSignatureChecker(const QString &packagePath, const QString &expectedOrigin,
                                                       const TVKSignatureTrust &trust, QObject *parent)
    : QObject(parent), packagePath_(packagePath), expectedOrigin_(expectedOrigin), trust_(trust) {}

TVKPackageSignatureChecker::~TVKPackageSignatureChecker() { cancel(); }

void TVKPackageSignatureChecker::checkSignatureWithCompletion(Completion completion) {
    if (!completion || watcher_)
        return;
    completion_ = std::move(completion);
    const QString path = packagePath_;
    // An expected origin is required: without one no signer would be the right one.
    const QString origin = expectedOrigin_.isNull() ? QStringLiteral("") : expectedOrigin_;
    const TVKSignatureTrust trust = trust_;
    watcher_ = TVKBackgroundCheck<Outcome>(
        this, [path, origin, trust] { return Outcome(TVKDetachedSignature::verify(path, trust, origin)); },
        [this](Outcome result) {
            const Result<QString> &outcome = *result;
            watcher_ = nullptr;
            Completion callback = std::exchange(completion_, nullptr);
            if (!callback)
                return;
            if (outcome.ok())
                rejection_.reset();
            else
                rejection_ = outcome.error();
            callback(outcome.ok());
        });
}

void TVKPackageSignatureChecker::cancel() {
    completion_ = nullptr;
    TVKDropBackgroundCheck(watcher_);
}

} // namespace pravon
