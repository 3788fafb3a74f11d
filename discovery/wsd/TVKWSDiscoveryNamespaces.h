// The XML namespaces of WS-Discovery answers: SOAP 1.1 and 1.2 envelopes, WS-Discovery of
// April 2005, and the maker's three vendor namespaces, whose web host is a setting
// ("WSDiscoveryVendorWebHost" of the standard user defaults; DefaultVendorWebHost without one).
// Plain values; any thread.
#pragma once

#include <QString>

namespace pravon {

struct TVKWSDiscoveryNamespaces {
    static inline const QString SOAP11Envelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    static inline const QString SOAP12Envelope = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
    static inline const QString Discovery = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
    static inline const QString VendorWebHostSettingKey = QStringLiteral("WSDiscoveryVendorWebHost");
    static inline const QString DefaultVendorWebHost = QStringLiteral("www.quazel-zedmont.com");

    // The maker's namespaces on `webHost`.
    static TVKWSDiscoveryNamespaces withVendorWebHost(const QString &webHost);
    // The maker's namespaces on the configured web host (the default when no application object
    // or no setting exists).
    static TVKWSDiscoveryNamespaces current();

    QString vendorExtension; // http://<host>/schemas/imaging/con/discovery/2006/09/19
    QString deviceID;        // http://<host>/schemas/imaging/con/pwg/sm/1.0
    QString dictionary;      // http://<host>/schemas/imaging/con/dictionaries/1.0
};

} // namespace pravon
