/*
 * Turns a device URI into a driverless model name and asks the local print server for the PPD of
 * that name. A start answers from the kept data, joins the request in flight or sends one; the
 * reply comes back through answered(), which sorts it into data, a device failure or a print
 * server failure and then calls the block. One request and one block at most are held at a time,
 * and cancel() lets go of both but leaves the kept data and the failure.
 */
#include "printqueues/fetchers/TVKAirPrintPPDsFetcher.h"

#include "base/logging/TVKLog.h"
#include "ipp/transport/TVKIPPRequestBlockDelegate.h"
#include "ipp/IPPOperation.h"
#include "ipp/IPPServerURIs.h"
#include "ipp/IPPValue.h"
#include "platform/dispatch/RunLoop.h"
#include "printqueues/fetchers/TVKPPDsFetcher.h"
#include "printqueues/fetchers/TVKReleasePPDRequest.h"

#include <algorithm>

namespace pravon {

// An invalid URL becomes an empty URI, for which a start sends nothing and answers none.
TVKAirPrintPPDsFetcher::TVKAirPrintPPDsFetcher(QUrl deviceURL, bool fax)
    : deviceURI_(deviceURL.isValid() ? deviceURL.toString(QUrl::FullyEncoded) : QString()), fax_(fax) {}

TVKAirPrintPPDsFetcher::TVKAirPrintPPDsFetcher(QString deviceURI, bool fax) : deviceURI_(std::move(deviceURI)), fax_(fax) {}

TVKAirPrintPPDsFetcher::~TVKAirPrintPPDsFetcher() {
    cancel();
}

QString TVKAirPrintPPDsFetcher::driverlessModelName() const {
    // An encoded URI: printable ASCII without spaces.
    const bool encoded = std::all_of(deviceURI_.cbegin(), deviceURI_.cend(),
                                     [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    // An empty name tells a start that there is nothing to ask. A path with a raw space fails the
    // check, the same path with %20 passes.
    if (deviceURI_.isEmpty() || !encoded || !deviceURI_.contains(QStringLiteral("://")))
        return {};
    return (fax_ ? QStringLiteral("driverless-fax:") : QStringLiteral("driverless:")) + deviceURI_;
}

void TVKAirPrintPPDsFetcher::startFetchingWithCompletionBlock(CompletionBlock completionBlock) {
    if (PPDData_ && completionBlock) {
        completionBlock(QList<QByteArray>{*PPDData_});
        return;
    }
    // A start during a request only replaces the block: the answer under way goes to the newest
    // caller, and the earlier block is never called.
    completionBlock_ = std::move(completionBlock);
    if (request_)
        return;
    // The limit counts the prefix too: "driverless:" takes 11 bytes and leaves 244 for the URI,
    // "driverless-fax:" takes 15 and leaves 240.
    const QString model = driverlessModelName();
    // A "name" value is at most 255 bytes.
    if (model.isEmpty() || model.toUtf8().size() > 255) {
        TVKLog(LogLevel::Error, "[TVKAirPrintPPDsFetcher] - No ipp2ppd tool is found or no AirPrint URL is specified");
        // Answered when the loop turns, so that the block does not run inside the start call; a
        // cancel() in between drops the block before it can be called.
        std::weak_ptr<TVKAirPrintPPDsFetcher> weak = weak_from_this();
        RunLoop::current()->perform([weak] {
            if (auto self = weak.lock())
                self->answered(nullptr, QByteArray(), std::nullopt);
        });
        return;
    }
    TVKLog(LogLevel::Info, "[TVKAirPrintPPDsFetcher] - Start fetching AirPrint PPD");
    request_ = IPPRequest::requestWithId(IPPOperation::CupsGetPPD);
    request_->addNamedValues({{QStringLiteral("ppd-name"), IPPValue::nameWithoutLanguage(model)}},
                             QStringLiteral("operation-attributes-tag"));
    request_->setTimeoutInterval(kRequestTimeout);
    std::weak_ptr<TVKAirPrintPPDsFetcher> weak = weak_from_this();
    requestDelegate_ = std::make_shared<TVKIPPDataRequestBlockDelegate>(
        [weak](const std::shared_ptr<IPPResponse> &response, const std::optional<QByteArray> &data,
               const std::optional<Error> &error) {
            if (auto self = weak.lock())
                self->answered(response, data, error);
        });
    request_->setDelegate(requestDelegate_.get());
    request_->sendTo(TVKFallbackURLs::localServerURI());
}

void TVKAirPrintPPDsFetcher::answered(const std::shared_ptr<IPPResponse> &response,
                                      const std::optional<QByteArray> &data, const std::optional<Error> &error) {
    TVKLog(LogLevel::Info, "[TVKAirPrintPPDsFetcher] - ipp2ppd tool status: %d, data length: %lu", data ? 0 : 1,
           static_cast<unsigned long>(data ? data->size() : 0));
    // Moved out first, because cancel() below clears completionBlock_ and the caller would get no
    // answer.
    CompletionBlock block = std::move(completionBlock_);
    completionBlock_ = nullptr;
    // The block may release the fetcher; this reference keeps it alive until the function is done.
    const auto keep = shared_from_this();
    cancel();
    if (data && !data->isEmpty()) {
        PPDData_ = *data;
        failure_.reset();
    } else if (data) {
        // The print server took the request and made nothing: its driverless model, which asks
        // the device, had no answer from it (without a device URL nothing was asked at all).
        if (response)
            failure_ = TVKPrintQueueFailure::ofDeviceError(
                Error::make(QStringLiteral("com.qz.tarvik.AirPrintPPDsFetcher"), 1,
                            QStringLiteral("the print server made no PPD from the device's answer")));
    } else {
        // A "not found" status leaves failure_ empty, so it reads as a device without a PPD.
        failure_ = TVKPPDsFetcher::failureOfAnswer(response, error);
    }
    answerWithPPD(block, PPDData_);
}

void TVKAirPrintPPDsFetcher::cancel() {
    completionBlock_ = nullptr;
    TVKReleasePPDRequest(request_, requestDelegate_);
}

} // namespace pravon
