/*
 * Works through a list of product names with one request in flight at a time. sendNextRequest()
 * asks for the first name; requestDidReceiveResponse() takes that name off the list and either
 * finishes with a text or sends the next, and an empty list ends the lookup with none. fetching_
 * stays true from the start until finish() or stopFetching(), also between two requests, when
 * request_ is empty.
 */
#include "printqueues/fetchers/TVKMakeAndModelFetcher.h"

#include "printqueues/fetchers/TVKPPDsFetcher.h"

#include "ipp/IPPAttributeGroup.h"
#include "ipp/IPPOperation.h"
#include "ipp/IPPServerURIs.h"
#include "ipp/IPPValue.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

TVKMakeAndModelFetcher::~TVKMakeAndModelFetcher() {
    dropRequest();
}

void TVKMakeAndModelFetcher::startFetchingMakeAndModelForProducts(const QStringList &products,
                                                                 CompletionHandler completion) {
    if (fetching_ || products.isEmpty() || !completion)
        return;
    fetching_ = true;
    products_ = products;
    completionHandler_ = std::move(completion);
    sendNextRequest();
}

void TVKMakeAndModelFetcher::stopFetching() {
    dropRequest();
    products_.clear();
    completionHandler_ = nullptr;
    fetching_ = false;
}

void TVKMakeAndModelFetcher::sendNextRequest() {
    if (products_.isEmpty()) {
        finish(std::nullopt);
        return;
    }
    request_ = IPPRequest::requestWithId(IPPOperation::CupsGetPPDs);
    request_->addNamedValues({{QStringLiteral("ppd-product"), IPPValue::textWithoutLanguage(products_.first())}},
                             QStringLiteral("operation-attributes-tag"));
    request_->setTimeoutInterval(requestTimeout_);
    request_->setDelegate(this);
    request_->sendTo(TVKFallbackURLs::localServerURI());
}

void TVKMakeAndModelFetcher::dropRequest() {
    if (!request_)
        return;
    // request_ is emptied and the delegate cleared before cancel(), so that nothing the cancelling
    // sets off can count as an answer to the lookup.
    IPPRequestPtr request = std::move(request_);
    request_.reset();
    request->setDelegate(nullptr);
    request->cancel();
    // The answer may be on its way through this very request: it goes when the loop turns.
    RunLoop::current()->perform([request = std::move(request)] {});
}

void TVKMakeAndModelFetcher::requestDidReceiveResponse(IPPRequest &request,
                                                       const std::shared_ptr<IPPResponse> &response,
                                                       const std::optional<Error> &) {
    // An answer of a request already dropped must not take a name off the list.
    if (&request != request_.get())
        return;
    dropRequest();
    const QString product = products_.isEmpty() ? QString() : products_.takeFirst();
    if (response && response->successfulOk()) {
        for (const IPPAttributeGroupPtr &group : response->printerGroups()) {
            // Only a group that names the product exactly counts. A matching group without a text
            // is passed over and the next one tried.
            if (!TVKPPDsFetcher::stringValues(*group, u"ppd-product").contains(product))
                continue;
            const QStringList makeAndModel = TVKPPDsFetcher::stringValues(*group, u"ppd-make-and-model");
            if (!makeAndModel.isEmpty() && !makeAndModel.first().isEmpty()) {
                finish(makeAndModel.first());
                return;
            }
        }
    }
    sendNextRequest();
}

void TVKMakeAndModelFetcher::finish(const std::optional<QString> &makeAndModel) {
    // All state is reset before the handler runs, so that it can start a new lookup, which would
    // be ignored while fetching_ is true. No member is touched after the call.
    CompletionHandler handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    products_.clear();
    dropRequest();
    fetching_ = false;
    if (handler)
        handler(makeAndModel);
}

} // namespace pravon
