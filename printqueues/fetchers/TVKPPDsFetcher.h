// Fetches the PPDs that the local print server holds for a device's product names: one
// CUPS-Get-PPDs request per product (each name followed by its normalised form when that
// differs), then one CUPS-Get-PPD request per PPD name found, each name at most once. Runs once:
// after it has completed, a start answers at once from its result; cancel leaves it incomplete,
// so that a later start asks again. A request that fails in transport, runs past kRequestTimeout
// or is turned away with a status other than "not found" counts as answered with nothing, so the
// fetcher always completes; when no PPD came at all, failure() then tells the print server's
// failure (the first one met), where an answer of "none" or "not found" is no failure.
//
// Threads: the main thread (the run loop that answers its requests); the completion block is
// called there. Must be owned by a std::shared_ptr (the request blocks hold it weakly, so a
// fetcher released meanwhile does nothing further). Owns its requests and their delegates.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "printqueues/fetchers/ITVKPPDsFetcher.h"

#include <QSet>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace pravon {

class IPPAttributeGroup;
class IPPResponse;

class TVKPPDsFetcher : public ITVKPPDsFetcher, public std::enable_shared_from_this<TVKPPDsFetcher> {
public:
    // Maps one PPD to what goes into the result; none drops it.
    using TranslationBlock = std::function<std::optional<QByteArray>(const QByteArray &)>;

    // The time limit of each request to the local print server.
    static constexpr Seconds kRequestTimeout{30.0};

    explicit TVKPPDsFetcher(const QStringList &products, TranslationBlock translationBlock = nullptr);
    ~TVKPPDsFetcher() override;

    static std::shared_ptr<TVKPPDsFetcher> make(const QStringList &products,
                                                TranslationBlock translationBlock = nullptr) {
        return std::make_shared<TVKPPDsFetcher>(products, std::move(translationBlock));
    }

    // The print server's failure in one answer of a PPD request (the response, or the transport's
    // error where there is none): none for a successful answer and for "not found" (it has no
    // such PPD).
    static std::optional<TVKPrintQueueFailure> failureOfAnswer(const std::shared_ptr<IPPResponse> &response,
                                                               const std::optional<Error> &error);

    // The string values of a group's attribute (one or several); empty when it has none.
    static QStringList stringValues(const IPPAttributeGroup &group, QStringView name);

    // The product names as searched: each given name, followed by its normalised form when that
    // differs.
    const QStringList &products() const { return products_; }
    bool isCompleted() const { return completed_; }
    // The time limit of the requests sent from now on (kRequestTimeout unless set).
    void setRequestTimeout(Seconds timeout) { requestTimeout_ = timeout; }

    // Complete: calls the block at once with the result (none for a fetcher made without
    // products). Otherwise keeps the block (replacing an earlier one) and, unless requests are
    // in flight, sends one CUPS-Get-PPDs request per product.
    void startFetchingWithCompletionBlock(CompletionBlock completionBlock) override;
    // Detaches and cancels every request and forgets the names requested; the block is kept but
    // not called.
    void cancel() override;
    std::optional<TVKPrintQueueFailure> failure() const override { return PPDsInfo_.isEmpty() ? failure_ : std::nullopt; }

private:
    using RequestPair = std::pair<IPPRequestPtr, std::shared_ptr<IPPRequestDelegate>>;

    void sendProductRequest(const QString &product);
    void fetchPPD(const QString &ppdName);
    void send(const IPPRequestPtr &request, std::shared_ptr<IPPRequestDelegate> delegate);
    // Takes the request out of `requests_` (false when it is no longer there).
    bool takeRequest(const IPPRequest *request);
    void productAnswered(const IPPRequest *request, const QString &product,
                         const std::shared_ptr<IPPResponse> &response, const std::optional<Error> &error);
    void ppdAnswered(const IPPRequest *request, const std::shared_ptr<IPPResponse> &response,
                     const std::optional<QByteArray> &data, const std::optional<Error> &error);
    void noteFailure(const std::shared_ptr<IPPResponse> &response, const std::optional<Error> &error);
    void completeWhenIdle();

    bool completed_ = false;
    Seconds requestTimeout_ = kRequestTimeout;
    QStringList products_;
    TranslationBlock translationBlock_;
    CompletionBlock completionBlock_;
    std::vector<RequestPair> requests_;
    QSet<QString> fetchedPPDs_;
    QList<QByteArray> PPDsInfo_;
    std::optional<TVKPrintQueueFailure> failure_;
};

} // namespace pravon
