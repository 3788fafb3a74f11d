/*
 * Takes one device and queue type through a chain to a single answer: startObtainingPPD picks a
 * fetcher, fetched selects one text from its list, processPPDContent rewrites it or hands it to
 * the auto-setup tool, and deliver tells the delegate. Scanner-only texts and fetch failures leave
 * the chain early, straight from fetched to deliver. The flag running_ ties the steps together: it
 * is set before anything can answer, and an answer that finds it cleared is dropped. Fetcher and
 * tool may answer from inside their own start call, so local copies and the run loop keep them
 * alive until their blocks have returned.
 */
#include "printqueues/provider/TVKDeviceQueuePPDProvider.h"

#include "base/logging/TVKLog.h"
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/printer/ITVKSharedQueueLocation.h"
#include "platform/dispatch/RunLoop.h"
#include "printqueues/fetchers/TVKAirPrintPPDsFetcher.h"
#include "printqueues/fetchers/TVKPPDsFetcher.h"
#include "printqueues/fetchers/TVKSharedPrinterPPDsFetcher.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "printqueues/provider/TVKAutoSetupToolPPDProcessor.h"
#include "printqueues/provider/TVKScannerPPDFetcher.h"

namespace pravon {

// The device may be null: the methods below test it and then work with no products, an empty URL
// or no shared location. The scanner information matters only to the scanner-only type.
TVKDeviceQueuePPDProvider::TVKDeviceQueuePPDProvider(std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType,
                                                     std::shared_ptr<TVKICDeviceInfo> scannerInfo)
    : device_(std::move(device)), queueType_(queueType), scannerInfo_(std::move(scannerInfo)) {}

// Blocks still on their way hold only a weak pointer, which has expired by now, so cancelling here
// stops the work and nothing is delivered.
TVKDeviceQueuePPDProvider::~TVKDeviceQueuePPDProvider() {
    cancel();
}

// Wraps the cause instead of passing it on, so the delegate can decide by this class's code alone
// and still find the fetcher's or the tool's error underneath.
Error TVKDeviceQueuePPDProvider::providerError(int code, const std::optional<Error> &underlying) {
    Error error(ErrorDomain, code);
    if (underlying)
        error.setUnderlyingError(*underlying);
    return error;
}

// Changes no member, so calling it does not disturb a run. A null result is a valid answer and
// ends the run with NoPPD.
std::shared_ptr<ITVKPPDsFetcher> TVKDeviceQueuePPDProvider::makeFetcher() const {
    switch (queueType_) {
    case TVKQueueTypeMakersDriver:
        return TVKPPDsFetcher::make(device_ ? device_->products().value_or(QStringList{}) : QStringList{});
    case TVKQueueTypeAirPrint:
    case TVKQueueTypeAirPrintFax: {
        const std::optional<QString> url = device_ ? device_->printSystemURLForQueueType(queueType_) : std::nullopt;
        return std::make_shared<TVKAirPrintPPDsFetcher>(url.value_or(QString()),
                                                        queueType_ == TVKQueueTypeAirPrintFax);
    }
    case TVKQueueTypeSharedQueue:
        // The cast also gives null for a null device, so one test covers both a missing device and
        // one that is not shared from another computer.
        if (const auto *shared = dynamic_cast<const ITVKSharedQueueLocation *>(device_.get()))
            return std::make_shared<TVKSharedPrinterPPDsFetcher>(shared->deviceHostName(), shared->deviceQueuePath());
        return nullptr;
    case TVKQueueTypeScannerOnly:
        return std::make_shared<TVKScannerPPDFetcher>(device_, scannerInfo_);
    }
    return nullptr;
}

void TVKDeviceQueuePPDProvider::startObtainingPPD() {
    if (running_)
        return;
    // Has to come before the first path that can answer: deliver ignores everything while this is
    // false, so even the invalid-type answer below would be lost.
    running_ = true;
    TVKLog(LogLevel::Info, "[TVKDeviceQueuePPDProvider] - Start fetching PPDs");
    // Compares against the first and last queue type, so a type added outside that range is
    // refused here before makeFetcher is asked.
    const bool knownType = queueType_ >= TVKQueueTypeMakersDriver && queueType_ <= TVKQueueTypeScannerOnly;
    if (!knownType) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueuePPDProvider] - Cannot create PPD fetcher. Device queue type is invalid.");
        TVKLog(LogLevel::Error, "[TVKDeviceQueuePPDProvider] - Cannot create completion for PPD fetcher. Device queue type is invalid.");
        processPPDContent(std::nullopt);
        return;
    }
    PPDsFetcher_ = fetcherFactory_ ? fetcherFactory_(*this) : makeFetcher();
    if (!PPDsFetcher_) {
        // A shared queue of a device that is not a network printer: nothing to fetch from.
        processPPDContent(std::nullopt);
        return;
    }
    // The provider owns the fetcher and the fetcher may keep the block; a strong pointer in it
    // would make a cycle and neither would be freed.
    std::weak_ptr<TVKDeviceQueuePPDProvider> weak = weak_from_this();
    // Keeps the fetcher alive through its own start call. The scanner fetcher answers before that
    // call returns, and deliver has by then given up the member.
    const std::shared_ptr<ITVKPPDsFetcher> fetcher = PPDsFetcher_;
    fetcher->startFetchingWithCompletionBlock([weak](const std::optional<QList<QByteArray>> &ppds) {
        if (auto self = weak.lock(); self && self->running_)
            self->fetched(ppds, self->PPDsFetcher_ ? self->PPDsFetcher_->failure() : std::nullopt);
    });
}

void TVKDeviceQueuePPDProvider::fetched(const std::optional<QList<QByteArray>> &ppds,
                                        const std::optional<TVKPrintQueueFailure> &failure) {
    // No list and an empty list count as the same from here on. A failure matters only when
    // nothing came; with at least one PPD in the list it is passed over.
    const QList<QByteArray> list = ppds.value_or(QList<QByteArray>{});
    if (list.isEmpty() && failure) {
        // Nothing came because the print server or the device failed: that is what the user is
        // told, not that the device has no driver.
        const bool device = failure->kind == TVKPrintQueueFailureKind::DeviceUnreachable;
        TVKLog(LogLevel::Error, "[TVKDeviceQueuePPDProvider] - Fetching the PPD failed: %@", failure->error.toString());
        deliver(std::nullopt, providerError(device ? DeviceFailed : PrintServerFailed, failure->error));
        return;
    }
    // The generated scanner text is finished as it is: it skips processPPDContent, which would
    // otherwise ask for a print URL and run the tool.
    if (queueType_ == TVKQueueTypeScannerOnly) {
        if (list.isEmpty()) {
            TVKLog(LogLevel::Error, "[TVKDeviceQueuePPDProvider] - scanner PPD fetcher returned empty PPD");
            deliver(std::nullopt, providerError(NoPPD));
        } else {
            deliver(QString::fromUtf8(list.first()), std::nullopt);
        }
        return;
    }
    if (queueType_ == TVKQueueTypeAirPrint || queueType_ == TVKQueueTypeAirPrintFax) {
        processPPDContent(list.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(list.first())));
        return;
    }
    TVKLog(LogLevel::Info, "[TVKDeviceQueuePPDProvider] - Found %lu available PPDs", static_cast<unsigned long>(list.size()));
    // The first text of QZ origin ends the search, while of the driverless ones the last is
    // remembered. For a list of driverless A, another maker's B and driverless C, a shared queue
    // gets C and the maker's driver type gets nothing, hence NoPPD. With a QZ text anywhere in the
    // list, both types get that one.
    std::optional<QString> chosen;
    std::optional<QString> lastDriverless;
    for (const QByteArray &data : list) {
        const QString text = QString::fromUtf8(data);
        const TVKDriverOrigin origin = TVKPPDParser(text).driverOrigin();
        if (origin == TVKDriverOriginQZ) {
            TVKLog(LogLevel::Info, "[TVKDeviceQueuePPDProvider] - At least one PPD has QZ origin");
            chosen = text;
            break;
        }
        if (origin == TVKDriverOriginAirPrint)
            lastDriverless = text;
    }
    if (!chosen && queueType_ == TVKQueueTypeSharedQueue)
        chosen = lastDriverless;
    processPPDContent(chosen);
}

void TVKDeviceQueuePPDProvider::processPPDContent(const std::optional<QString> &content) {
    if (!content || content->isEmpty()) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueuePPDProvider] - Cannot fetch PPD");
        deliver(std::nullopt, providerError(NoPPD));
        return;
    }
    if (queueType_ == TVKQueueTypeSharedQueue) {
        std::optional<QString> remoteQueueID;
        if (const auto *shared = dynamic_cast<const ITVKSharedQueueLocation *>(device_.get())) {
            // Takes the last part of the path that is not empty, so "/printers/Office" and
            // "/printers/Office/" both give "Office". A path without such a part leaves the ID
            // unset.
            const QString id = shared->deviceQueuePath().section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
            if (!id.isEmpty())
                remoteQueueID = id;
        }
        deliver(TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(content, remoteQueueID), std::nullopt);
        return;
    }
    const std::optional<QString> url = device_ ? device_->printSystemURLForQueueType(queueType_) : std::nullopt;
    if (!url || url->isEmpty()) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueuePPDProvider] - Incorrect Device");
        // The text goes out together with the error, so a delegate must look at both: an error
        // does not mean that there is no PPD.
        deliver(content, providerError(IncorrectDevice));
        return;
    }
    TVKLog(LogLevel::Error, "[TVKDeviceQueuePPDProvider] - Running auto setup tool");
    autoSetupToolProcessor_ = std::make_shared<TVKAutoSetupToolPPDProcessor>(
        *url, *content, queueType_ == TVKQueueTypeAirPrintFax ? QStringLiteral("AirFax.ppd") : QString());
    std::weak_ptr<TVKDeviceQueuePPDProvider> weak = weak_from_this();
    // A copy, because the content may be a local of fetched that is gone by the time the tool
    // ends. It is what the delegate gets if the tool fails.
    const QString unprocessed = *content;
    // Holds the processor through its start call, which completes at once when the PPD names no
    // tool; the block then gives up the member while the processor is still running.
    const std::shared_ptr<TVKAutoSetupToolPPDProcessor> processor = autoSetupToolProcessor_;
    processor->startProcessingWithCompletion([weak, unprocessed](const QString &result, const std::optional<Error> &error) {
        auto self = weak.lock();
        if (!self || !self->running_)
            return;
        const bool success = !error && !result.isEmpty();
        TVKLog(LogLevel::Info, "[TVKDeviceQueuePPDProvider] - Completed %@", success ? QStringLiteral("successfully")
                                                                         : QStringLiteral("with error"));
        // Dropped when the loop turns: this block runs inside the processor.
        RunLoop::current()->perform([processor = std::move(self->autoSetupToolProcessor_)] {});
        self->autoSetupToolProcessor_.reset();
        if (success) {
            self->deliver(result, std::nullopt);
            return;
        }
        // Translates the tool's codes into this class's: 1 (no executable) becomes 3 and 3 (tool
        // failed) becomes 4. Everything else stays 5, such as 2 (temporary file not written) or an
        // empty result without an error.
        int code = ToolGaveNothing;
        if (error && error->domain == TVKAutoSetupToolPPDProcessor::ErrorDomain) {
            if (error->code == TVKAutoSetupToolPPDProcessor::NoExecutable)
                code = ToolNotExecutable;
            else if (error->code == TVKAutoSetupToolPPDProcessor::ToolFailed)
                code = ToolFailed;
        }
        self->deliver(unprocessed, providerError(code, error));
    });
}

// The one way out to the delegate. It needs the provider to be owned by a shared pointer, since
// shared_from_this throws otherwise.
void TVKDeviceQueuePPDProvider::deliver(const std::optional<QString> &content, const std::optional<Error> &error) {
    if (!running_)
        return;
    // Cleared, like the fetcher below, before the delegate is called, so the delegate may start a
    // new run from inside its callback without this one touching it afterwards.
    running_ = false;
    // The delegate may release the last outside owner during the callback; this reference keeps
    // the provider alive until the method returns.
    const auto keep = shared_from_this();
    if (PPDsFetcher_) {
        // The fetcher may be the caller of this delivery.
        RunLoop::current()->perform([fetcher = std::move(PPDsFetcher_)] {});
        PPDsFetcher_.reset();
    }
    if (delegate_)
        delegate_->deviceQueuePPDProviderDidObtainPPDContent(*this, content, error);
}

// May be called at any time, also when nothing runs or after the result, as both members are then
// empty. The provider can be started again afterwards.
void TVKDeviceQueuePPDProvider::cancel() {
    if (PPDsFetcher_) {
        PPDsFetcher_->cancel();
        PPDsFetcher_.reset();
    }
    if (autoSetupToolProcessor_) {
        autoSetupToolProcessor_->cancel();
        autoSetupToolProcessor_.reset();
    }
    running_ = false;
}

} // namespace pravon
