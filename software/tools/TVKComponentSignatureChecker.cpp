#include "software/tools/TVKComponentSignatureChecker.h"

#include "software/tools/TVKBackgroundCheck.h"
#include "software/tools/TVKDetachedSignature.h"
#include "software/tools/TVKProgramSignature.h"

namespace pravon {

TVKComponentSignatureChecker::TVKComponentSignatureChecker(const QString &componentPath, QObject *parent)
    : TVKComponentSignatureChecker(componentPath, TVKSignatureTrust::fromSettings(), parent) {}

TVKComponentSignatureChecker::TVKComponentSignatureChecker(const QString &componentPath, const TVKSignatureTrust &trust,
                                                           QObject *parent)
    : QObject(parent), componentPath_(componentPath), trust_(trust) {}

TVKComponentSignatureChecker::~TVKComponentSignatureChecker() { cancel(); }

void TVKComponentSignatureChecker::obtainSignatureInfoWithCompletion(Completion completion) {
    if (!completion || watcher_)
        return;
    if (componentPath_.isEmpty()) {
        rejection_ = Error::make(TVKDetachedSignature::ErrorDomain, TVKDetachedSignature::MissingFile,
                                 QStringLiteral("No component to check"));
        completion(std::nullopt);
        return;
    }
    completion_ = std::move(completion);
    const QString path = componentPath_;
    const TVKSignatureTrust trust = trust_;
    watcher_ = TVKBackgroundCheck<Outcome>(
        this, [path, trust] { return Outcome(TVKProgramSignature::verify(path, trust)); },
        [this](Outcome result) {
            const Result<QString> &outcome = *result;
            watcher_ = nullptr;
            Completion callback = std::exchange(completion_, nullptr);
            if (!callback)
                return;
            if (!outcome.ok()) {
                rejection_ = outcome.error();
                callback(std::nullopt);
                return;
            }
            rejection_.reset();
            callback(QVariantMap{{VerdictKey, true}, {OriginatorKey, outcome.value()}});
        });
}

void TVKComponentSignatureChecker::cancel() {
    completion_ = nullptr;
    TVKDropBackgroundCheck(watcher_);
}

} // namespace pravon
