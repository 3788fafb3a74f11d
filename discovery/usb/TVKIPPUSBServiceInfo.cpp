/*
 * Turns a resolved DNS-SD service into a fixed record, and that record into keyed values and back.
 * The constructor taking a service reads the TXT record through TXTValue and TXTFlag, which parse
 * it anew at each call, and builds the URI with loopbackURIFor. Decoding passes the stored URI's
 * port and path through the same function, so both ways end in one URI form. A flag that is not
 * known stays none, distinct from false.
 */
#include "discovery/usb/TVKIPPUSBServiceInfo.h"

#include "platform/dnssd/NetService.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QUrl>

namespace pravon {

namespace {
const QString IPPUSBInfoServiceNameKey = QStringLiteral("serviceName");
const QString IPPUSBInfoServiceTypeKey = QStringLiteral("serviceType");
const QString IPPUSBInfoUUIDKey = QStringLiteral("deviceUUIDString");
const QString IPPUSBInfoScanCapableKey = QStringLiteral("scanCapable");
const QString IPPUSBInfoLoopbackURIKey = QStringLiteral("loopbackURI");
} // namespace

QString TVKIPPUSBServiceInfo::loopbackURIFor(int port, const QString &resourcePath) {
    if (port <= 0 || port > 65535)
        return QString();
    QUrl url;
    url.setScheme(QStringLiteral("ipp"));
    url.setHost(QStringLiteral("localhost"));
    url.setPort(port);
    // The resource path is the TXT record's text: taken literally, every character that is not
    // a path character escaped.
    QString path = resourcePath;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // In decoded mode a percent sign is plain text too: "a b" becomes "a%20b", while "a%20b"
    // becomes "a%2520b". A "?" in the path is escaped and cannot start a query.
    url.setPath(QLatin1Char('/') + path, QUrl::DecodedMode);
    if (!url.isValid())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

// A missing UUID becomes an empty string. The default path stands in when "rp" is absent or has no
// value; an "rp" with an empty value is kept and gives the path "/".
TVKIPPUSBServiceInfo::TVKIPPUSBServiceInfo(const NetService &service, std::optional<bool> ESCLSupported)
    : serviceName_(service.name()), serviceType_(service.type()),
      deviceUUIDString_(TXTValue(service, QStringLiteral("UUID")).value_or(QString()).toLower()),
      scanCapable_(TXTFlag(service, QStringLiteral("Scan"))), airFaxCapable_(TXTFlag(service, QStringLiteral("Fax"))),
      ESCLSupported_(ESCLSupported),
      loopbackURI_(loopbackURIFor(service.port(),
                                  TXTValue(service, QStringLiteral("rp")).value_or(QStringLiteral("ipp/print")))) {}

TVKIPPUSBServiceInfo::TVKIPPUSBServiceInfo(QString serviceName, QString serviceType, QString deviceUUIDString,
                                           std::optional<bool> scanCapable, std::optional<bool> airFaxCapable,
                                           std::optional<bool> ESCLSupported, QString loopbackURI)
    : serviceName_(std::move(serviceName)), serviceType_(std::move(serviceType)),
      deviceUUIDString_(std::move(deviceUUIDString)), scanCapable_(scanCapable), airFaxCapable_(airFaxCapable),
      ESCLSupported_(ESCLSupported), loopbackURI_(std::move(loopbackURI)) {}

std::optional<QString> TVKIPPUSBServiceInfo::TXTValue(const NetService &service, const QString &key) {
    const auto dictionary = DNSSDTXTRecord::dictionaryFromTXTRecordData(service.TXTRecordData());
    if (!dictionary)
        return std::nullopt;
    // The keys are walked rather than looked up because the dictionary's own lookup would not
    // ignore case. The first match decides, and a key without a value ends the search with none.
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        if (!it.value())
            return std::nullopt;
        return QString::fromUtf8(*it.value());
    }
    return std::nullopt;
}

std::optional<bool> TVKIPPUSBServiceInfo::TXTFlag(const NetService &service, const QString &key) {
    const auto dictionary = DNSSDTXTRecord::dictionaryFromTXTRecordData(service.TXTRecordData());
    if (!dictionary)
        return std::nullopt;
    // Unlike in TXTValue, a key that is present without a value counts as an answer here: it gives
    // false, not none.
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value() && QString::fromUtf8(*it.value()).compare(QStringLiteral("T"), Qt::CaseInsensitive) == 0;
    return std::nullopt;
}

void TVKIPPUSBServiceInfo::encodeWithCoder(KeyedArchiver &coder) const {
    coder.encodeString(IPPUSBInfoServiceNameKey, serviceName_);
    coder.encodeString(IPPUSBInfoServiceTypeKey, serviceType_);
    coder.encodeString(IPPUSBInfoUUIDKey, deviceUUIDString_);
    // An unknown flag is left out, so the missing key reads back as none while a stored false
    // stays false.
    if (scanCapable_)
        coder.encodeBool(IPPUSBInfoScanCapableKey, *scanCapable_);
    if (!loopbackURI_.isEmpty())
        coder.encodeString(IPPUSBInfoLoopbackURIKey, loopbackURI_);
}

std::shared_ptr<TVKIPPUSBServiceInfo> TVKIPPUSBServiceInfo::decode(KeyedUnarchiver &coder) {
    std::optional<bool> scan;
    if (coder.containsValue(IPPUSBInfoScanCapableKey))
        scan = coder.decodeBool(IPPUSBInfoScanCapableKey);
    // Read from a file: kept only as a loopback IPP URI of the form made here, made anew from
    // its port and path.
    QString loopbackURI;
    if (coder.containsValue(IPPUSBInfoLoopbackURIKey)) {
        const QUrl stored(coder.decodeString(IPPUSBInfoLoopbackURIKey), QUrl::StrictMode);
        // QUrl lower-cases scheme and host when parsing, so these comparisons hold for any case in
        // the file. A URI without a port passes here but has port -1, which loopbackURIFor turns
        // into an empty string. The fully decoded path matches the decoded mode used there, so
        // "%20" survives the round trip unchanged.
        if (stored.isValid() && stored.scheme() == QStringLiteral("ipp") && stored.host() == QStringLiteral("localhost") &&
            !stored.hasQuery() && !stored.hasFragment() && stored.userInfo().isEmpty())
            loopbackURI = loopbackURIFor(stored.port(), stored.path(QUrl::FullyDecoded));
    }
    return std::make_shared<TVKIPPUSBServiceInfo>(coder.decodeString(IPPUSBInfoServiceNameKey), coder.decodeString(IPPUSBInfoServiceTypeKey),
                                                  coder.decodeString(IPPUSBInfoUUIDKey), scan, std::nullopt, std::nullopt,
                                                  loopbackURI);
}

void TVKIPPUSBServiceInfo::registerCodingClasses() {
    CodingRegistry::registerClass<TVKIPPUSBServiceInfo>(ClassName);
}

} // namespace pravon
