/*
 * Gathers PPDs in two stages that overlap: each product name is asked for its list of PPDs, and
 * each new PPD name in an answer is asked for its bytes, which pass through the translation block,
 * if there is one, into PPDsInfo_. requests_ holds the requests of both stages and so measures the
 * work left: an answer first takes its own request out, then adds any follow-ups, and the fetch
 * completes once the list is empty. The result keeps the order in which the PPDs arrived, not that
 * of the products.
 */
#include "printqueues/fetchers/TVKPPDsFetcher.h"

#include "ipp/transport/TVKIPPRequestBlockDelegate.h"
#include "discovery/ipp/TVKModelNameNormalizer.h"
#include "ipp/IPPAttributeGroup.h"
#include "ipp/IPPMessage.h"
#include "ipp/IPPOperation.h"
#include "ipp/IPPServerURIs.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/IPPValue.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

namespace {

const QString OperationGroupName = QStringLiteral("operation-attributes-tag");

} // namespace

std::optional<TVKPrintQueueFailure> TVKPPDsFetcher::failureOfAnswer(const std::shared_ptr<IPPResponse> &response,
                                                                    const std::optional<Error> &error) {
    if (!response) {
        // The transport says why; an exchange that ended without a word was not answered.
        return TVKPrintQueueFailure::ofPrintServerError(
            error.value_or(Error::make(IPPMessage::ErrorDomain, 0, QStringLiteral("no answer"))));
    }
    if (response->successfulOk() || response->statusCode() == IPPStatusCode::ClientErrorNotFound)
        return std::nullopt;
    return TVKPrintQueueFailure::ofPrintServerError(response->status());
}

QStringList TVKPPDsFetcher::stringValues(const IPPAttributeGroup &group, QStringView name) {
    QStringList values;
    // A missing attribute gives an empty loop, and values that cannot be turned into text are left
    // out.
    for (const QVariant &value : group.attributeValuesArrayForKey(name).value_or(QVariantList{}))
        if (value.canConvert<QString>())
            values.append(value.toString());
    return values;
}

TVKPPDsFetcher::TVKPPDsFetcher(const QStringList &products, TranslationBlock translationBlock)
    : translationBlock_(std::move(translationBlock)) {
    for (const QString &product : products) {
        products_.append(product);
        // Both forms are asked for, because productAnswered() compares product names by exact
        // text. Two given names with the same normalised form put it in the list twice;
        // fetchedPPDs_ then keeps their PPDs from being fetched twice.
        const std::optional<QString> normalized = TVKModelNameNormalizer::normalizedModelNameForName(product);
        if (normalized && *normalized != product)
            products_.append(*normalized);
    }
    // Without products no answer would ever arrive to reach completeWhenIdle(), so the fetcher
    // counts as complete from the beginning.
    completed_ = products_.isEmpty();
}

TVKPPDsFetcher::~TVKPPDsFetcher() {
    // The requests were given plain pointers to delegates that requests_ owns, so each is detached
    // before the list goes away.
    for (const RequestPair &pair : requests_) {
        pair.first->setDelegate(nullptr);
        pair.first->cancel();
    }
}

void TVKPPDsFetcher::startFetchingWithCompletionBlock(CompletionBlock completionBlock) {
    if (completed_) {
        if (completionBlock) {
            // None says that nothing was asked; an empty list says that the print server was asked
            // and no PPD came of it.
            if (products_.isEmpty())
                completionBlock(std::nullopt);
            else
                completionBlock(PPDsInfo_);
        }
        return;
    }
    completionBlock_ = std::move(completionBlock);
    // The new block waits for the requests already in flight; sending again would ask for each
    // product twice.
    if (!requests_.empty())
        return;
    for (const QString &product : std::as_const(products_))
        sendProductRequest(product);
}

void TVKPPDsFetcher::cancel() {
    // The list is emptied before the requests are cancelled, so an answer that still arrives finds
    // no entry in takeRequest() and is ignored.
    std::vector<RequestPair> requests = std::move(requests_);
    requests_.clear();
    for (const RequestPair &pair : requests) {
        pair.first->setDelegate(nullptr);
        pair.first->cancel();
    }
    fetchedPPDs_.clear();
    failure_.reset();
    // A cancel may come from inside a request's own callback: its delegate lives until the loop
    // turns.
    if (!requests.empty())
        RunLoop::current()->perform([requests = std::move(requests)] {});
}

void TVKPPDsFetcher::sendProductRequest(const QString &product) {
    IPPRequestPtr request = IPPRequest::requestWithId(IPPOperation::CupsGetPPDs);
    request->addNamedValues({{QStringLiteral("ppd-product"), IPPValue::textWithoutLanguage(product)}},
                            OperationGroupName);
    // The key is compared with the entries of requests_ and never dereferenced, so the block need
    // not own the request.
    const IPPRequest *key = request.get();
    std::weak_ptr<TVKPPDsFetcher> weak = weak_from_this();
    auto delegate = std::make_shared<TVKIPPRequestBlockDelegate>(
        [weak, key, product](const std::shared_ptr<IPPResponse> &response, const std::optional<Error> &error) {
            if (auto self = weak.lock())
                self->productAnswered(key, product, response, error);
        });
    send(request, std::move(delegate));
}

void TVKPPDsFetcher::fetchPPD(const QString &ppdName) {
    // Noted when the request is made, not when it is answered, so that a name listed again by
    // another group or product meanwhile is not fetched twice.
    fetchedPPDs_.insert(ppdName);
    IPPRequestPtr request = IPPRequest::requestWithId(IPPOperation::CupsGetPPD);
    request->addNamedValues({{QStringLiteral("ppd-name"), IPPValue::nameWithoutLanguage(ppdName)}},
                            OperationGroupName);
    const IPPRequest *key = request.get();
    std::weak_ptr<TVKPPDsFetcher> weak = weak_from_this();
    auto delegate = std::make_shared<TVKIPPDataRequestBlockDelegate>(
        [weak, key](const std::shared_ptr<IPPResponse> &response, const std::optional<QByteArray> &data,
                    const std::optional<Error> &error) {
            if (auto self = weak.lock())
                self->ppdAnswered(key, response, data, error);
        });
    send(request, std::move(delegate));
}

void TVKPPDsFetcher::send(const IPPRequestPtr &request, std::shared_ptr<IPPRequestDelegate> delegate) {
    request->setTimeoutInterval(requestTimeout_);
    request->setDelegate(delegate.get());
    // Entered before it is sent, so that its answer finds the entry. The list owns the delegate
    // from here on, which is why the plain pointer is taken before the move.
    requests_.emplace_back(request, std::move(delegate));
    request->sendTo(TVKFallbackURLs::localServerURI());
}

bool TVKPPDsFetcher::takeRequest(const IPPRequest *request) {
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        if (it->first.get() != request)
            continue;
        // The pair is moved out before erase() destroys its place in the list; the loop must not
        // go on afterwards, since the iterator is no longer valid.
        RequestPair pair = std::move(*it);
        requests_.erase(it);
        pair.first->cancel();
        pair.first->setDelegate(nullptr);
        // The answer is being delivered through this very delegate: it goes when the loop turns.
        RunLoop::current()->perform([pair = std::move(pair)] {});
        return true;
    }
    return false;
}

void TVKPPDsFetcher::noteFailure(const std::shared_ptr<IPPResponse> &response, const std::optional<Error> &error) {
    if (failure_)
        return;
    // An answer that is no failure leaves failure_ empty, so a later answer can still set it.
    failure_ = failureOfAnswer(response, error);
}

void TVKPPDsFetcher::productAnswered(const IPPRequest *request, const QString &product,
                                     const std::shared_ptr<IPPResponse> &response, const std::optional<Error> &error) {
    if (!takeRequest(request))
        return;
    noteFailure(response, error);
    if (response && response->successfulOk()) {
        for (const IPPAttributeGroupPtr &group : response->printerGroups()) {
            if (!stringValues(*group, u"ppd-product").contains(product))
                continue;
            const QStringList names = stringValues(*group, u"ppd-name");
            const QString name = names.isEmpty() ? QString() : names.first();
            if (!name.isEmpty() && !fetchedPPDs_.contains(name))
                fetchPPD(name);
        }
    }
    // Checked after the loop, when the requests for new names are already in the list. With
    // products A and B that both list PPD X, A's answer takes the list from 2 to 1 and X brings it
    // back to 2, B's leaves 1, and X's leaves 0 and completes.
    completeWhenIdle();
}

void TVKPPDsFetcher::ppdAnswered(const IPPRequest *request, const std::shared_ptr<IPPResponse> &response,
                                 const std::optional<QByteArray> &data, const std::optional<Error> &error) {
    if (!takeRequest(request))
        return;
    // Empty data is not noted as a failure; it only adds nothing to the result, like a PPD that
    // the translation block drops.
    if (!data)
        noteFailure(response, error);
    if (data && !data->isEmpty()) {
        if (!translationBlock_) {
            PPDsInfo_.append(*data);
        } else if (std::optional<QByteArray> translated = translationBlock_(*data)) {
            PPDsInfo_.append(*translated);
        }
    }
    completeWhenIdle();
}

void TVKPPDsFetcher::completeWhenIdle() {
    if (!requests_.empty())
        return;
    // Set before the block runs, so that a start made from inside it is answered from the result
    // and sends no new requests.
    completed_ = true;
    fetchedPPDs_.clear();
    if (completionBlock_) {
        // The block may release the fetcher.
        const auto keep = shared_from_this();
        CompletionBlock block = completionBlock_;
        block(PPDsInfo_);
    }
}

} // namespace pravon
