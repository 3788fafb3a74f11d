#include "platform/print/CupsPrintServerAdministration.h"

#include "platform/print/CupsLibrary.h"

#include <QByteArray>
#include <functional>
#include <memory>

namespace pravon {

namespace {

// What the password callback of one call needs; lives on the calling thread's stack.
struct CredentialsRelay {
    const CupsLibrary *cups = nullptr;
    const IPrintServerAdministration::CredentialsBlock *block = nullptr;
    int requests = 0;
    bool gaveUp = false;
    QByteArray user;
    QByteArray password;
};

const char *relayPassword(const char *, http_t *, const char *, const char *, void *data) {
    auto *relay = static_cast<CredentialsRelay *>(data);
    if (!relay || relay->gaveUp || !relay->block || !*relay->block ||
        ++relay->requests > CupsPrintServerAdministration::kMaxCredentialRequests) {
        if (relay)
            relay->gaveUp = true;
        return nullptr;
    }
    const IPrintServerAdministration::Credentials answer = (*relay->block)();
    if (!answer || answer->first.isEmpty() || answer->second.isEmpty()) {
        relay->gaveUp = true;
        return nullptr;
    }
    relay->user = answer->first.toUtf8();
    relay->password = answer->second.toUtf8();
    relay->cups->cupsSetUser(relay->user.constData());
    return relay->password.constData();
}

// Outside a call, a credentials demand is refused rather than asked on a terminal.
const char *refusePassword(const char *, http_t *, const char *, const char *, void *) {
    return nullptr;
}

// Installs the relay as the thread's password callback for one call.
class CredentialsScope {
public:
    explicit CredentialsScope(CredentialsRelay &relay) : cups_(*relay.cups) {
        cups_.cupsSetPasswordCB2(relayPassword, &relay);
    }
    ~CredentialsScope() {
        cups_.cupsSetPasswordCB2(refusePassword, nullptr);
        cups_.cupsSetUser(nullptr);
    }
    CredentialsScope(const CredentialsScope &) = delete;
    CredentialsScope &operator=(const CredentialsScope &) = delete;

private:
    const CupsLibrary &cups_;
};

// Sends the request that `build` makes (a new one for every attempt) until it is answered without
// a credentials demand or the credentials block gives up; answers the last status.
int sendWithCredentials(http_t *http, const std::function<ipp_t *()> &build, const QByteArray &ppdPath,
                        CredentialsRelay &relay) {
    const CupsLibrary &cups = *relay.cups;
    int status = IPrintServerAdministration::StatusNotPossible;
    for (;;) {
        status = IPrintServerAdministration::StatusNotPossible;
        ipp_t *request = build();
        if (!request)
            break;
        ipp_t *response = ppdPath.isEmpty()
                              ? cups.cupsDoRequest(http, request, "/admin/")
                              : cups.cupsDoFileRequest(http, request, "/admin/", ppdPath.constData());
        status = static_cast<int>(cups.cupsLastError());
        cups.ippDelete(response);
        if (status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED)
            status = IPrintServerAdministration::StatusNotAuthorized;
        if (status != IPrintServerAdministration::StatusNotAuthorized || relay.gaveUp)
            break;
        if (cups.cupsDoAuthentication(http, "PUT", "/admin/") != 0)
            break;
    }
    return status;
}

} // namespace

CupsPrintServerAdministration::CupsPrintServerAdministration(QString host, int port, Seconds timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout) {}

namespace {

// The client library's table, or null when it cannot be loaded: the call then fails like one
// to a server that cannot be reached.
const CupsLibrary *administrationLibrary() {
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    return loaded ? loaded.value() : nullptr;
}

// One administrative call: connects to the server and sends the request that `build` makes, with
// `credentials` answering the demands; answers the last status.
int administer(const CupsLibrary &cups, const QString &host, int port, Seconds timeout,
               const IPrintServerAdministration::CredentialsBlock &credentials,
               const std::function<ipp_t *()> &build, const QByteArray &ppdPath) {
    CupsHttpPtr http = cups.connect(host, port, timeout);
    if (!http)
        return IPrintServerAdministration::StatusNotPossible;
    CredentialsRelay relay;
    relay.cups = &cups;
    relay.block = &credentials;
    CredentialsScope scope(relay);
    return sendWithCredentials(http.get(), build, ppdPath, relay);
}

} // namespace

int CupsPrintServerAdministration::addModifyQueue(const PrintServerQueueSettings &settings, const QString &ppdPath,
                                                  const CredentialsBlock &credentials) {
    const QByteArray printerURI = settings.printerURI.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray deviceURI = settings.deviceURI.toUtf8();
    const QByteArray info = settings.info.toUtf8();
    const QByteArray location = settings.location.toUtf8();
    const QByteArray path = ppdPath.toLocal8Bit();
    if (printerURI.isEmpty() || deviceURI.isEmpty())
        return StatusNotPossible;
    const CupsLibrary *library = administrationLibrary();
    if (!library)
        return StatusNotPossible;
    const CupsLibrary &cups = *library;
    return administer(
        cups, host_, port_, timeout_, credentials,
        [&]() -> ipp_t * {
            ipp_t *request = cups.ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
            cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                              printerURI.constData());
            cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "device-uri", nullptr,
                              deviceURI.constData());
            cups.ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
            cups.ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr,
                              info.constData());
            cups.ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
            cups.ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-shared", 0);
            if (!location.isEmpty())
                cups.ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr,
                                  location.constData());
            return request;
        },
        path);
}

int CupsPrintServerAdministration::deleteQueue(const QString &queueName, const CredentialsBlock &credentials) {
    if (queueName.isEmpty())
        return StatusNotPossible;
    const CupsLibrary *library = administrationLibrary();
    if (!library)
        return StatusNotPossible;
    const CupsLibrary &cups = *library;
    const QByteArray name = queueName.toUtf8();
    char uri[1024];
    if (cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                              "/printers/%s", name.constData()) != HTTP_URI_STATUS_OK)
        return StatusNotPossible;
    return administer(
        cups, host_, port_, timeout_, credentials,
        [&]() -> ipp_t * {
            ipp_t *request = cups.ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
            cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
            return request;
        },
        QByteArray());
}

} // namespace pravon
