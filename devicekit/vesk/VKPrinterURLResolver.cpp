/*
 * Chooses by scheme how a printer URI is turned into access URLs, and answers at once where the
 * URI itself holds all that is needed. For file, "veskusb" and "usb" URIs the dictionary is built
 * while the resolver is being made, and startResolving() only hands it over. The other schemes get
 * a resolver that does its work after it is started.
 */
#include "devicekit/vesk/VKPrinterURLResolver.h"

#include "devicekit/url/VKURL.h"
#include "devicekit/vesk/VKNetServicePrinterURLResolver.h"
#include "devicekit/vesk/VKNetworkPrinterURLResolver.h"
#include "devicekit/vesk/VKPrinterURLParser.h"

#include <QUrl>

namespace pravon {

QString VKPrinterURLResolver::schemeOfURI(const QString &uri) {
    const qsizetype colon = uri.indexOf(QLatin1Char(':'));
    // Covers both no colon (-1) and a colon in first place (0), so the loop below has at least one
    // character to check.
    if (colon <= 0)
        return {};
    const QString scheme = uri.left(colon);
    // RFC 3986: a letter, then letters, digits, "+", "-" and ".".
    for (qsizetype i = 0; i < scheme.size(); ++i) {
        const QChar c = scheme.at(i);
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool other = c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!(letter || (i > 0 && other)))
            return {};
    }
    return scheme.toLower();
}

// "ippusb" counts as USB here, although resolverWithPrinterURI() has it resolved as a DNS-SD
// service.
bool VKPrinterURLResolver::isUSBPrinter() const {
    const QString scheme = schemeOfURI(printerURI_);
    return scheme == QStringLiteral("usb") || scheme == QStringLiteral("ippusb") || scheme == QStringLiteral("veskusb");
}

std::shared_ptr<VKPrinterURLResolver> VKPrinterURLResolver::resolverWithPrinterURI(const QString &printerURI) {
    // Null is also the answer for text over the length limit and, below, for a file URI that is
    // not a local file, so callers must check before starting.
    if (printerURI.isEmpty() || printerURI.size() > VKURL::MaxURITextLength)
        return nullptr;
    const QString scheme = schemeOfURI(printerURI);
    if (scheme == QStringLiteral("file")) {
        const QUrl url(printerURI);
        if (!url.isLocalFile())
            return nullptr;
        return std::make_shared<VKDirectPrinterURLResolver>(
            printerURI, QVariantMap{{ConnectionTypeKey, ConnectionTypeLocalFile}, {AccessURLsKey, QVariantList{url}}});
    }
    if (scheme == QStringLiteral("veskusb")) {
        return std::make_shared<VKDirectPrinterURLResolver>(
            printerURI, QVariantMap{{ConnectionTypeKey, ConnectionTypeUSB},
                                    {AccessURLsKey, QVariantList{QUrl(printerURI)}},
                                    {USBSerialNumberKey, VKURL::hostFromURI(printerURI, nullptr).value_or(QString())}});
    }
    if (scheme == QStringLiteral("usb")) {
        const std::optional<QString> serial = VKPrinterURLParser::serialNumberFromUSBURL(printerURI);
        if (!serial)
            return nullptr;
        QVariantMap info{{ConnectionTypeKey, ConnectionTypeUSB}, {USBSerialNumberKey, *serial}};
        // A serial "X1" becomes a "veskusb" URL with host X1 and path "/". If no URL can be made
        // from the serial, the dictionary still carries it but has no access URLs.
        if (const auto url = VKURL::URLWithScheme(QStringLiteral("veskusb"), *serial, QStringLiteral("/")))
            info.insert(AccessURLsKey, QVariantList{*url});
        return std::make_shared<VKDirectPrinterURLResolver>(printerURI, info);
    }
    if (scheme == QStringLiteral("dnssd") || scheme == QStringLiteral("ippusb"))
        return std::make_shared<VKNetServicePrinterURLResolver>(printerURI);
    return std::make_shared<VKNetworkPrinterURLResolver>(printerURI);
}

// The block runs inside this call, before true is returned, so whatever it uses must be ready
// before the start.
bool VKDirectPrinterURLResolver::startResolving(const ResolveBlock &block) {
    if (block)
        block(printerInfo_);
    return true;
}

} // namespace pravon
