#include "software/tools/TVKComponentSignatureChecker.h"

#include "software/tools/TVKBackgroundCheck.h"
#include "software/tools/TVKDetachedSignature.h"
#include "software/tools/TVKProgramSignature.h"

#include <future>
#include <mutex>
#include <thread>

namespace pravon {

namespace {

// The check begun by startEarly, until a checker takes it.
struct EarlyCheck {
    QString path;
    QStringList anchors;
    std::shared_future<Result<QString>> outcome;
};

std::mutex &earlyCheckMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<EarlyCheck> &earlyCheck() {
    static std::optional<EarlyCheck> check;
    return check;
}

// The outcome of the early check of this component and anchors, taken (no other checker gets
// it); none when there is no such check.
std::optional<std::shared_future<Result<QString>>> takeEarlyCheck(const QString &path, const TVKSignatureTrust &trust) {
    const std::lock_guard lock(earlyCheckMutex());
    std::optional<EarlyCheck> &early = earlyCheck();
    if (!early || early->path != path || early->anchors != trust.anchorPaths())
        return std::nullopt;
    std::shared_future<Result<QString>> outcome = early->outcome;
    early.reset();
    return outcome;
}

} // namespace

void TVKComponentSignatureChecker::startEarly(const QString &componentPath, const TVKSignatureTrust &trust) {
    if (componentPath.isEmpty())
        return;
    auto promise = std::make_shared<std::promise<Result<QString>>>();
    {
        const std::lock_guard lock(earlyCheckMutex());
        earlyCheck() = EarlyCheck{componentPath, trust.anchorPaths(), promise->get_future().share()};
    }
    // Detached: the outcome is kept by whoever holds the future, and the thread needs nothing else.
    std::thread([promise, componentPath, trust] { promise->set_value(TVKProgramSignature::verify(componentPath, trust)); })
        .detach();
}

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
        this,
        [path, trust] {
            if (const auto early = takeEarlyCheck(path, trust))
                return Outcome(early->get());
            return Outcome(TVKProgramSignature::verify(path, trust));
        },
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
