/*
 * Takes the typed text through resolving, candidate by candidate questioning and a single report,
 * as a chain of callbacks in which each stage starts the next. Numeric addresses go straight to
 * the candidate step; names pass the host database first and a NetBIOS query if that fails. A
 * candidate is asked over Vesk, then usually over IPP, and both answers fill the same
 * candidatePrinter_. If neither names a model, the next candidate follows, otherwise
 * processVeskResults decides what report tells the delegate. Callbacks hold weak references and
 * compare step_, so answers for a dropped candidate fall away.
 */
#include "discovery/typedaddress/TVKNotPublishedPrinterSearcher.h"

#include "base/logging/TVKLog.h"
#include "devicekit/url/VKHostNameResolver.h"
#include "devicekit/url/VKURL.h"
#include "discovery/ipp/TVKIPPClient.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "discovery/netbios/TVKNBNSQuery.h"
#include "discovery/sockets/TVKUDPSocket.h"
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "netconfig/state/TVKSockaddrText.h"
#include "netconfig/vesk/TVKVeskEngine.h"
#include "netconfig/vesk/TVKVeskEngineError.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLError.h"

#include <netdb.h>
#include <sys/socket.h>

namespace pravon {

namespace {

// The address without brackets and zone.
QString bareAddressOf(const QString &address) {
    QString bare = address;
    // Brackets must go before the zone: "[fe80::1%en0]" becomes "fe80::1%en0" and then "fe80::1".
    // Cutting at the zone first would lose the closing bracket and leave the opening one in place.
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    const qsizetype zone = bare.indexOf(QLatin1Char('%'));
    return zone >= 0 ? bare.left(zone) : bare;
}

// Whether the host database knows the name: a blocking IPv4 look-up (worker threads only).
bool hostDatabaseKnowsName(const QString &name) {
    addrinfo hints{};
    // With IPv4 alone asked for, a name that has just IPv6 addresses counts as unknown here and
    // goes on to the NetBIOS query.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *answer = nullptr;
    const int status = ::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &answer);
    if (answer)
        ::freeaddrinfo(answer);
    // The status is all that is used; the addresses found are freed unread, and the caller goes on
    // with the name itself.
    return status == 0;
}

QString yesOrNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

} // namespace

// The header repeats the engine's number so that it need not include the engine; the build stops
// here if the two drift apart.
static_assert(TVKNotPublishedPrinterSearcher::DefaultVeskDiscoveryAttempts == TVKVeskEngine::DefaultInitialRetriesCount);

std::shared_ptr<TVKNotPublishedPrinterSearcher> TVKNotPublishedPrinterSearcher::make(const QString &address) {
    return make(address, Environment{});
}

std::shared_ptr<TVKNotPublishedPrinterSearcher> TVKNotPublishedPrinterSearcher::make(const QString &address,
                                                                                     Environment environment) {
    // The constructor is private, so std::make_shared cannot reach it. The object must still be
    // owned by a shared_ptr from the start, because the search steps use weak_from_this and
    // shared_from_this.
    return std::shared_ptr<TVKNotPublishedPrinterSearcher>(
        new TVKNotPublishedPrinterSearcher(address, std::move(environment)));
}

TVKNotPublishedPrinterSearcher::TVKNotPublishedPrinterSearcher(QString address, Environment environment)
    : address_(std::move(address)), environment_(std::move(environment)) {}

// Ends outstanding work without telling the delegate. Callbacks that still arrive find their weak
// reference expired.
TVKNotPublishedPrinterSearcher::~TVKNotPublishedPrinterSearcher() {
    dropCandidateWork();
    if (socket_)
        socket_->cancelRequest();
    if (hostNameResolver_)
        hostNameResolver_->cancel();
}

bool TVKNotPublishedPrinterSearcher::isPatternValid(const QString &address) {
    return baseURLFromAddress(address).has_value();
}

std::optional<QUrl> TVKNotPublishedPrinterSearcher::baseURLFromAddress(const QString &address) {
    // Trimming serves the emptiness test alone: text with spaces around it is checked, and turned
    // into a URL, as typed.
    if (address.trimmed().isEmpty() || !VKURL::isCorrectHostHame(address))
        return std::nullopt;
    return VKURL::URLWithScheme(QStringLiteral("http"), address, QStringLiteral("/"));
}

bool TVKNotPublishedPrinterSearcher::isIPAddressRangeValid(const QString &address) {
    return isIPAddressRangeValid(address, TVKNativeInterfaceProvider());
}

bool TVKNotPublishedPrinterSearcher::isIPAddressRangeValid(const QString &address,
                                                           const TVKInterfaceProvider &interfaces) {
    const QString bare = bareAddressOf(address);
    if (bare.isEmpty())
        return false;
    // One matching interface is enough. The zone has been cut off by now, so it plays no part in
    // the comparison.
    for (const TVKInterface &interface : interfaces.interfaces())
        if (VKURL::isEthernetClassInterface(interface.name()) && interface.isInSameNetworkWithAddress(bare))
            return true;
    return false;
}

bool TVKNotPublishedPrinterSearcher::isIPAddressRangeValidHere(const QString &address) const {
    if (environment_.interfaces)
        return isIPAddressRangeValid(address, *environment_.interfaces);
    return isIPAddressRangeValid(address);
}

Seconds TVKNotPublishedPrinterSearcher::veskTimeLimit() {
    const QVariant stored = UserDefaults::standard().objectForKey(VeskTimeLimitKey);
    bool ok = false;
    const double value = stored.toDouble(&ok);
    // A missing setting converts with ok false, and text such as "abc" does too; "0" and "-5"
    // convert but fail the second test. All of these give the default of 30 seconds.
    return ok && value > 0 ? Seconds(value) : DefaultVeskTimeLimit;
}

// The engine stands for the whole candidate, including its IPP step, since dropCandidateWork is
// what releases it. While a name is still being resolved this is false.
bool TVKNotPublishedPrinterSearcher::isSearching() const { return VeskEngine_ != nullptr; }

void TVKNotPublishedPrinterSearcher::startSearching() {
    // hostNameResolver_ stays set after it has answered, so a second call is refused even between
    // the resolver's answer and the first candidate.
    if (address_.isEmpty() || VeskEngine_ || cancelled_ || reported_ || hostNameResolver_)
        return;
    hostNameResolver_ = VKHostNameResolver::resolverWithHost(address_);
    if (!hostNameResolver_) {
        // Text that can be no host: nothing to resolve; the candidate step reports.
        performSearch();
        return;
    }
    // The searcher owns the resolver, so a strong reference in the block would form a cycle and
    // keep both alive.
    std::weak_ptr<TVKNotPublishedPrinterSearcher> weak = weak_from_this();
    hostNameResolver_->startResolving([weak](VKHostNameResolver &resolver) {
        const auto self = weak.lock();
        if (!self || self->cancelled_)
            return;
        // These addresses are extra knowledge for the printer's queue matching, not the candidates
        // to ask. A failed resolution therefore leaves the set empty and the search still goes on.
        if (const auto &addresses = resolver.IPAddresses())
            for (const QByteArray &address : *addresses)
                if (const std::optional<QString> text = TVKAddressStringFromSockaddr(address))
                    self->deviceHostIPAddresses_.insert(*text);
        self->performSearch();
    });
}

void TVKNotPublishedPrinterSearcher::performSearch() {
    if (isSearching() || cancelled_)
        return;
    if (VKURL::canonicalIPV6AddressForHost(address_) || VKURL::isIPv4AddressHost(address_))
        startSearchingForPrinterWithAddress(address_);
    else
        startResolveHostName();
}

void TVKNotPublishedPrinterSearcher::startResolveHostName() {
    TVKLog(LogLevel::Info, "[TVKNotPublishedPrinterSearcher] - resolving the host name: %@", address_);
    // The look-up blocks, so it runs on a worker; it holds the searcher until the answer is back
    // on the main queue, where the searcher is released.
    auto self = shared_from_this();
    // The block is mutable so that the reference can be moved onwards to the main queue; a const
    // capture would be copied, leaving a second reference on the worker.
    DispatchQueue::global()->async([self = std::move(self)]() mutable {
        const bool known = hostDatabaseKnowsName(self->address_);
        if (self->cancelled_) {
            // The empty block carries what may be the last reference to the main queue. Otherwise
            // the destructor, which cancels timers and requests, could run on the worker.
            DispatchQueue::main()->async([self = std::move(self)] {});
            return;
        }
        TVKLog(LogLevel::Info, "[TVKNotPublishedPrinterSearcher] - DNS host name resolve result: %@", yesOrNo(known));
        DispatchQueue::main()->async([self = std::move(self), known] {
            // Checked again because cancel() may have run on the main thread after the worker's
            // own check.
            if (self->cancelled_)
                return;
            if (known) {
                TVKLog(LogLevel::Debug, "Printer search - Host name is resolved by DNS");
                self->startSearchingForPrinterWithAddress(self->address_);
            } else {
                self->startResolveNBNSHostName();
            }
        });
    });
}

void TVKNotPublishedPrinterSearcher::startResolveNBNSHostName() {
    TVKLog(LogLevel::Debug, "Printer search - resolving host with NBNS");
    const std::optional<QByteArray> request = TVKNBNSQuery::requestForHostName(address_);
    if (request)
        socket_ = TVKUDPSocket::broadcastSocketWithPort(environment_.netBIOSPort);
    // Without a request or a socket the typed name becomes the candidate, so the search still ends
    // in a report.
    if (!request || !socket_) {
        startSearchingForPrinterWithAddress(address_);
        return;
    }
    std::weak_ptr<TVKNotPublishedPrinterSearcher> weak = weak_from_this();
    const QByteArray sent = *request;
    // The sent bytes are captured by value because both blocks outlive this method: one reads the
    // addresses from the answer with them, the other tells whether a datagram belongs to this
    // request.
    socket_->scheduleRequest(
        sent, NetBIOSRetriesCount, environment_.netBIOSRetriesTimeout,
        [weak, sent](const QByteArray &data, const std::optional<Error> &error) {
            const auto self = weak.lock();
            if (!self || self->cancelled_)
                return;
            QStringList addresses;
            if (!error && !data.isEmpty())
                addresses = TVKNBNSQuery::addressesFromResponse(data, sent).value_or(QStringList());
            // Replaces what the resolver had found instead of adding to it. The first address
            // becomes the candidate, and the whole set goes to the printer for queue matching.
            if (!addresses.isEmpty())
                self->deviceHostIPAddresses_ = QSet<QString>(addresses.cbegin(), addresses.cend());
            TVKLog(LogLevel::Info, "[TVKNotPublishedPrinterSearcher] - NBNS host name resolve result: %@",
                   yesOrNo(!addresses.isEmpty()));
            self->startSearchingForPrinterWithAddress(addresses.isEmpty() ? self->address_ : addresses.first());
        },
        [sent](const QByteArray &datagram) { return TVKNBNSQuery::isAnswerToRequest(datagram, sent); });
}

void TVKNotPublishedPrinterSearcher::startSearchingForPrinterWithAddress(const QString &address) {
    QStringList candidates;
    // A link-local address is meaningful only together with an interface. When none was typed, the
    // address is replaced by the options available on this machine, which are asked in turn; with
    // no options the list is empty and the search reports no printer.
    if (VKURL::isIPv6LinkLocalAddressHostWithUnspecifiedInterface(address))
        candidates = VKURL::availableOptionsForIPv6LinkLocalAddress(address).value_or(QStringList());
    else
        candidates = QStringList{address};
    TVKLog(LogLevel::Info, "[TVKNotPublishedPrinterSearcher] - Serching with URLs: %@", candidates);
    startSearchingForPrinterWithNextAddress(candidates);
}

// The list is taken by value because it is consumed here, and because IPPAnswered passes
// remainingCandidates_, which this method overwrites.
void TVKNotPublishedPrinterSearcher::startSearchingForPrinterWithNextAddress(QStringList candidates) {
    if (cancelled_)
        return;
    dropCandidateWork();
    std::optional<QUrl> baseURL;
    // Candidates that give no URL are skipped. With two candidates of which the first is unusable,
    // candidate_ ends as the second and nothing remains.
    while (!baseURL && !candidates.isEmpty()) {
        candidate_ = candidates.takeFirst();
        baseURL = baseURLFromAddress(candidate_);
    }
    if (!baseURL) {
        report(std::nullopt);
        return;
    }
    remainingCandidates_ = candidates;
    veskError_.reset();
    // dropCandidateWork has already raised the number once, so the first candidate runs as step 2
    // and the second as step 4. An answer that captured 2 no longer matches once the second has
    // begun.
    const quint64 step = ++step_;
    VeskEngine_ = TVKVeskEngine::make(*baseURL, environment_.veskDiscoveryAttempts, {});
    // A fresh printer for each candidate keeps partial data of an earlier one out. Its location
    // shows the typed text, not the candidate's address.
    candidatePrinter_ = std::make_shared<TVKNotPublishedPrinter>(deviceHostIPAddresses_);
    candidatePrinter_->setBaseURL(baseURL);
    candidatePrinter_->setLocationDetails(address_);

    std::weak_ptr<TVKNotPublishedPrinterSearcher> weak = weak_from_this();
    const auto limit = std::chrono::duration_cast<RunLoopTimer::Duration>(veskTimeLimit());
    // The timer must be set before the request is scheduled: the answer block takes a missing
    // veskTimer_ as a sign that the Vesk step is over and would drop an immediate answer.
    veskTimer_ = RunLoopTimer::scheduled(RunLoop::main(), RunLoopTimer::Clock::now() + limit,
                                         [weak, step](RunLoopTimer &) {
                                             const auto self = weak.lock();
                                             if (self && self->step_ == step && !self->cancelled_)
                                                 self->veskTimeLimitPassed();
                                         });
    // After a time-out the step number is still the same, so it is the cleared timer that keeps a
    // late Vesk answer from being handled a second time.
    VeskEngine_->scheduleRetrievingProductConfiguration(
        [weak, step](const QString &modelName, const QString &modelDescription, const QString &deviceUUID,
                     const QString &serialNumber, const std::optional<Error> &error) {
            const auto self = weak.lock();
            if (!self || self->step_ != step || self->cancelled_ || !self->veskTimer_)
                return;
            self->productConfigurationAnswered(modelName, modelDescription, deviceUUID, serialNumber, error);
        });
}

void TVKNotPublishedPrinterSearcher::veskTimeLimitPassed() {
    if (!veskTimer_)
        return;
    // The engine's requests are dropped (and its cache with them: IPP is then asked on the
    // default path).
    if (VeskEngine_)
        VeskEngine_->cancel();
    Error timedOut = Error::make(URLError::domain(), URLError::TimedOut,
                                 QStringLiteral("The device did not answer over Vesk in time."));
    TVKLog(LogLevel::Warning, "[TVKNotPublishedPrinterSearcher] - Vesk Request to %@ timed out",
           candidatePrinter_ ? candidatePrinter_->baseURL().value_or(QUrl()) : QUrl());
    // The time-out takes the same path as a failed request, with the time-out as underlying error.
    // The model name is empty, so IPP is still asked and may yet name the device.
    productConfigurationAnswered({}, {}, {}, {}, TVKVeskEngineError::make(TVKVeskEngineError::RequestFailed, timedOut));
}

void TVKNotPublishedPrinterSearcher::productConfigurationAnswered(const QString &modelName,
                                                                  const QString &modelDescription,
                                                                  const QString &deviceUUID,
                                                                  const QString &serialNumber,
                                                                  const std::optional<Error> &error) {
    // Clearing the timer closes the Vesk step for both ways into this method, the engine's answer
    // and the time limit.
    if (veskTimer_) {
        veskTimer_->invalidate();
        veskTimer_.reset();
    }
    // The local reference keeps the printer alive through processVeskResults, which takes it by
    // reference while report clears candidatePrinter_.
    const std::shared_ptr<TVKNotPublishedPrinter> printer = candidatePrinter_;
    if (!printer || !VeskEngine_)
        return;
    // Kept until IPP has answered; it is reported if IPP gives no model name either.
    veskError_ = error;
    printer->setDeviceIdentifier(deviceUUID);
    printer->setModelName(modelName);
    printer->setModelDescription(modelDescription);
    printer->setSerialNumber(serialNumber);
    printer->setScanManifestDeclared(VeskEngine_->isScanManifestDeclared());
    TVKLog(LogLevel::Info, "[TVKNotPublishedPrinterSearcher] - Vesk Request to %@ is complete with model: %@",
           printer->baseURL().value_or(QUrl()), modelName.isEmpty() ? QStringLiteral("nil") : modelName);
    // The capability is judged only when the model is known. An empty name goes on to IPP, which
    // may supply it.
    if (!modelName.isEmpty() && !printer->isPrintCapable()) {
        // A scanner or sender: there is no print service to ask.
        processVeskResults(printer, error);
        return;
    }
    QString queue = VeskEngine_->IPPQueue();
    if (queue.isEmpty())
        queue = DefaultIPPQueue;
    IPPClient_ = TVKIPPClient::IPPClientWithHostname(candidate_, IPPPort, queue);
    // No client counts as an IPP answer without data, so the choice between next candidate and
    // report stays in IPPAnswered.
    if (!IPPClient_) {
        IPPAnswered(nullptr);
        return;
    }
    IPPClient_->setTimeoutInterval(IPPTimeout);
    std::weak_ptr<TVKNotPublishedPrinterSearcher> weak = weak_from_this();
    const quint64 step = step_;
    IPPClient_->startResolvingWithCompletion(
        [weak, step](const std::shared_ptr<TVKIPPDeviceData> &data, const std::optional<Error> &) {
            const auto self = weak.lock();
            if (!self || self->step_ != step || self->cancelled_ || !self->IPPClient_)
                return;
            self->IPPAnswered(data);
        });
}

void TVKNotPublishedPrinterSearcher::IPPAnswered(const std::shared_ptr<TVKIPPDeviceData> &data) {
    const std::shared_ptr<TVKNotPublishedPrinter> printer = candidatePrinter_;
    if (!printer)
        return;
    const QString IPPModel = data && data->modelName() ? *data->modelName() : QString();
    TVKLog(LogLevel::Info, "[TVKNotPublishedPrinterSearcher] - IPPRequest to %@ is completed with model: %@",
           IPPClient_ ? IPPClient_->printerURI() : QUrl(), IPPModel.isEmpty() ? QStringLiteral("nil") : IPPModel);
    if (data) {
        // The name from Vesk takes precedence; the IPP name just fills a gap.
        if (printer->modelName().isEmpty())
            printer->setModelName(IPPModel);
        printer->setIPPURL(data->IPPURL());
        const std::optional<QUrl> &image = data->imageURL();
        if (image && !image->path().isEmpty()) {
            QUrl moved;
            moved.setScheme(image->scheme());
            moved.setHost(printer->host());
            // QUrl gives -1 for a URL without an explicit port; the scheme's default then applies.
            if (image->port() >= 0)
                moved.setPort(image->port());
            moved.setPath(image->path());
            if (image->hasQuery())
                moved.setQuery(image->query());
            printer->setImageURL(moved);
        }
    }
    if (printer->modelName().isEmpty() && !remainingCandidates_.isEmpty()) {
        startSearchingForPrinterWithNextAddress(remainingCandidates_);
        return;
    }
    processVeskResults(printer, veskError_);
}

void TVKNotPublishedPrinterSearcher::processVeskResults(const std::shared_ptr<TVKNotPublishedPrinter> &printer,
                                                        const std::optional<Error> &error) {
    // Done before the report, so that isSearching() is already false when the delegate is told.
    dropCandidateWork();
    if (cancelled_)
        return;
    if (printer && !printer->modelName().isEmpty()) {
        TVKLog(LogLevel::Info, "[TVKNotPublishedPrinterSearcher] - Device is found");
        printer_ = printer;
        report(std::nullopt);
        return;
    }
    // Without a Vesk error the device did answer but nothing gave a model name, which is reported
    // as incomplete data in the engine's domain.
    Error failure = error ? *error : Error(TVKVeskEngineError::domain(), IncompleteDataCode);
    if (!error)
        TVKLog(LogLevel::Error, "[TVKNotPublishedPrinterSearcher] - Not all necessary data is present.");
    const bool judged = VKURL::isIPv4AddressHost(address_) ||
                        (VKURL::isIPv6AddressHost(address_) && !VKURL::isIPv6LinkLocalAddressHost(address_));
    if (judged && !isIPAddressRangeValidHere(address_)) {
        Error wrapped(ErrorDomain, AddressOutsideSubnet);
        wrapped.setUnderlyingError(failure);
        failure = wrapped;
    }
    report(failure);
}

void TVKNotPublishedPrinterSearcher::dropCandidateWork() {
    // Raised before the cancellations, so that a completion block called from within cancel()
    // already finds another step and returns.
    ++step_;
    if (veskTimer_) {
        veskTimer_->invalidate();
        veskTimer_.reset();
    }
    if (VeskEngine_) {
        VeskEngine_->cancel();
        VeskEngine_.reset();
    }
    if (IPPClient_) {
        IPPClient_->cancel();
        IPPClient_.reset();
    }
}

void TVKNotPublishedPrinterSearcher::report(const std::optional<Error> &error) {
    if (reported_ || cancelled_)
        return;
    // Set before the delegate is called, so a further report during that call is ignored. A
    // printer found is already held by printer_, so candidatePrinter_ can go.
    reported_ = true;
    candidatePrinter_.reset();
    // The delegate may release the searcher while it is told.
    const auto keep = shared_from_this();
    if (delegate_)
        delegate_->notPublishedPrinterSearcherDidFindPrinter(*this, error);
}

void TVKNotPublishedPrinterSearcher::cancel() {
    // Set first, so that callbacks set off by the cancellations below return early and the name
    // look-up's worker sees it. Nothing resets it: a cancelled searcher cannot be started again.
    cancelled_ = true;
    dropCandidateWork();
    if (socket_) {
        socket_->cancelRequest();
        socket_.reset();
    }
    if (hostNameResolver_) {
        hostNameResolver_->cancel();
        hostNameResolver_.reset();
    }
    candidatePrinter_.reset();
    deviceHostIPAddresses_.clear();
}

} // namespace pravon
