/*
 * Splits a queue's device URI into service name and type once, when the value is made, so that the
 * readings only hand out stored fields. The PPD facts come with the second constructor or later
 * through setPPDFacts, where a flag stored last makes them visible to other threads.
 */
#include "discovery/printer/TVKQueueFacts.h"

#include <QRegularExpression>
#include <QUrl>

namespace pravon {

namespace {

std::optional<std::pair<QString, QString>> serviceNameAndType(const std::optional<QString> &deviceURI) {
    static const QString scheme = QStringLiteral("dnssd://");
    if (!deviceURI || !deviceURI->startsWith(scheme, Qt::CaseInsensitive))
        return std::nullopt;
    // The host as written: a service name may hold blanks and capitals, which a URL host may not.
    QString host = deviceURI->mid(scheme.size());
    static const QRegularExpression hostEnd(QStringLiteral("[/?#]"));
    const qsizetype end = host.indexOf(hostEnd);
    if (end >= 0)
        host.truncate(end);
    // Decoded only after the cut above, so an escaped slash (%2F) within a service name does not
    // end the host early.
    host = QUrl::fromPercentEncoding(host.toUtf8());
    // The first group is greedy, so a name may itself hold dots: "A.B._ipp._tcp.local." gives the
    // name "A.B".
    static const QRegularExpression service(QStringLiteral("^(.+)\\.(.+\\..+\\.)(.+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = service.match(host);
    if (!match.hasMatch())
        return std::pair<QString, QString>(QString(""), QString(""));
    return std::pair<QString, QString>(match.captured(1), match.captured(2));
}

} // namespace

// serviceNameAndType_ is parsed from the member, since the parameter has been moved from;
// deviceURI_ must therefore stay declared before it.
TVKQueueFacts::TVKQueueFacts(QString name, QString identifier, std::optional<QString> deviceURI)
    : name_(std::move(name)), identifier_(std::move(identifier)), deviceURI_(std::move(deviceURI)),
      serviceNameAndType_(serviceNameAndType(deviceURI_)) {}

TVKQueueFacts::TVKQueueFacts(QString name, QString identifier, std::optional<QString> deviceURI,
                             std::optional<QString> printerModelName, bool isFax)
    : name_(std::move(name)), identifier_(std::move(identifier)), deviceURI_(std::move(deviceURI)),
      serviceNameAndType_(serviceNameAndType(deviceURI_)), printerModelName_(std::move(printerModelName)),
      isFax_(isFax), ppdFactsSet_(true) {}

std::optional<QString> TVKQueueFacts::printServiceType() const {
    if (!serviceNameAndType_)
        return std::nullopt;
    return serviceNameAndType_->second;
}

std::optional<QString> TVKQueueFacts::printServiceName() const {
    if (!serviceNameAndType_)
        return std::nullopt;
    return serviceNameAndType_->first;
}

void TVKQueueFacts::setPPDFacts(std::optional<QString> printerModelName, bool isFax) {
    if (hasPPDFacts())
        return;
    printerModelName_ = std::move(printerModelName);
    isFax_ = isFax;
    // Stored last, with release order: a reader whose acquire load in hasPPDFacts sees true also
    // sees the two fields above.
    ppdFactsSet_.store(true, std::memory_order_release);
}

} // namespace pravon
