/*
 * Asks the print server of the computer that shares a queue for the queue's PPD and hands the
 * answer to the block given last. A start builds the queue URI and the server URI, sends one
 * request and keeps it with its delegate until answered() or cancel() lets both go. An answer that
 * comes later passes through answered(), which empties the state before it calls the block.
 * failure_ is set ahead of that, so the block can already read failure() for its own fetch.
 */
#include "printqueues/fetchers/TVKSharedPrinterPPDsFetcher.h"

#include "base/logging/TVKLog.h"
#include "ipp/IPPOperation.h"
#include "ipp/IPPServerURIs.h"
#include "ipp/IPPStringValue.h"
#include "ipp/transport/IPPResponse.h"
#include "ipp/transport/TVKIPPRequestBlockDelegate.h"
#include "platform/dispatch/RunLoop.h"
#include "printqueues/fetchers/TVKPPDsFetcher.h"
#include "printqueues/fetchers/TVKReleasePPDRequest.h"

namespace pravon {

namespace {

// The failure of the sharing computer's print server in an answer without a PPD: none when it
// answered that it has none (not found), else the print server's failure, marked as the sharing
// computer's.
std::optional<TVKPrintQueueFailure> failureOfSharingComputer(const std::shared_ptr<IPPResponse> &response,
                                                             const std::optional<Error> &error) {
    const std::optional<TVKPrintQueueFailure> failure = TVKPPDsFetcher::failureOfAnswer(response, error);
    if (!failure)
        return std::nullopt;
    // The domain places the failure at the sharing computer, while the print server's own error
    // stays within reach as the underlying one. The result is built anew from this error.
    Error marked =
        Error::make(TVKPrintQueueFailure::SharingComputerErrorDomain, 1,
                    QStringLiteral("The print server of the computer that shares the queue failed"));
    marked.setUnderlyingError(failure->error);
    return TVKPrintQueueFailure::ofPrintServerError(marked);
}

} // namespace

TVKSharedPrinterPPDsFetcher::TVKSharedPrinterPPDsFetcher(QString deviceHostName, QString deviceQueuePath)
    : deviceHostName_(std::move(deviceHostName)), deviceQueuePath_(std::move(deviceQueuePath)) {}

TVKSharedPrinterPPDsFetcher::~TVKSharedPrinterPPDsFetcher() {
    cancel();
}

void TVKSharedPrinterPPDsFetcher::startFetchingWithCompletionBlock(CompletionBlock completionBlock) {
    if (deviceHostName_.isEmpty() || deviceQueuePath_.isEmpty()) {
        if (completionBlock)
            completionBlock(std::nullopt);
        return;
    }
    if (PPDData_) {
        if (completionBlock)
            completionBlock(QList<QByteArray>{*PPDData_});
        return;
    }
    // A start while a request is running replaces the waiting block and sends nothing new: the
    // block given last gets the answer, the earlier one is dropped uncalled.
    completionBlock_ = std::move(completionBlock);
    if (request_)
        return;
    failure_.reset();
    TVKLog(LogLevel::Info, "[TVKSharedPrinterPPDsFetcher] - Start fetching PPD for shared device.");
    QUrl queueURI;
    queueURI.setScheme(QStringLiteral("ipp"));
    queueURI.setHost(deviceHostName_);
    // QUrl holds a URL with a host invalid unless its path begins with a slash: "printers/Office"
    // becomes "/printers/Office".
    queueURI.setPath(deviceQueuePath_.startsWith(QLatin1Char('/')) ? deviceQueuePath_
                                                                    : QLatin1Char('/') + deviceQueuePath_);
    const QUrl server = TVKFallbackURLs::namedServerURI(deviceHostName_);
    if (!queueURI.isValid() || !IPPRequest::isConformingURI(queueURI) || !server.isValid()) {
        // An unusable address is answered through the run loop, not from inside the start.
        // failure_ stays empty, as no print server was asked. A cancel before that turn clears the
        // block, so none is called.
        std::weak_ptr<TVKSharedPrinterPPDsFetcher> weak = weak_from_this();
        RunLoop::current()->perform([weak] {
            if (auto self = weak.lock())
                self->answered(std::nullopt, std::nullopt);
        });
        return;
    }
    request_ = IPPRequest::requestWithId(IPPOperation::CupsGetPPD);
    request_->addOperationValue(std::make_shared<const IPPUri>(queueURI.toString(QUrl::FullyEncoded).toStdString()),
                                QStringLiteral("printer-uri"));
    request_->setTimeoutInterval(kRequestTimeout);
    std::weak_ptr<TVKSharedPrinterPPDsFetcher> weak = weak_from_this();
    requestDelegate_ = std::make_shared<TVKIPPDataRequestBlockDelegate>(
        [weak](const std::shared_ptr<IPPResponse> &response, const std::optional<QByteArray> &data,
               const std::optional<Error> &error) {
            if (auto self = weak.lock()) {
                if (!data || data->isEmpty())
                    self->failure_ = failureOfSharingComputer(response, error);
                self->answered(data, error);
            }
        });
    request_->setDelegate(requestDelegate_.get());
    request_->sendTo(server);
}

void TVKSharedPrinterPPDsFetcher::answered(const std::optional<QByteArray> &data, const std::optional<Error> &error) {
    // Copied out before cancel() clears it. The request is gone by the time the block runs, so the
    // block may start the next fetch.
    CompletionBlock block = completionBlock_;
    // The block may drop the caller's last reference to the fetcher; this one holds it until the
    // method returns.
    const auto keep = shared_from_this();
    cancel();
    if (data && !data->isEmpty()) {
        if (block)
            block(QList<QByteArray>{*data});
        return;
    }
    TVKLog(LogLevel::Error, "[TVKSharedPrinterPPDsFetcher] - Fetched PPD for shared device failed with error:%@.",
           error ? error->toString() : QStringLiteral("(null)"));
    if (block)
        block(std::nullopt);
}

void TVKSharedPrinterPPDsFetcher::cancel() {
    completionBlock_ = nullptr;
    TVKReleasePPDRequest(request_, requestDelegate_);
}

} // namespace pravon
