// Turns a printer URI (text) into a resolution-information dictionary: the access URLs to try
// for Vesk in order ("AccessURLs", a list of QUrl), and where known "HostNames", "IPAddresses"
// (lists of strings), "ConnectionType" (1 USB, 3 local file) and "USBSerialNumber". The base
// class answers nothing; resolverWithPrinterURI() picks the subclass by the URI's scheme: direct
// answers for file, "veskusb" and "usb" URIs, DNS-SD service resolution for "dnssd" and "ippusb",
// host-name resolution for any other scheme.
//
// Threads: a resolver is made, started, cancelled and destroyed on one thread, whose run loop
// carries its resolution; the block runs there. It serves one resolution.
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace pravon {

class VKPrinterURLResolver {
public:
    using ResolveBlock = std::function<void(const QVariantMap &resolutionInfo)>; // empty: nothing found

    static inline const QString AccessURLsKey = QStringLiteral("AccessURLs");
    static inline const QString HostNamesKey = QStringLiteral("HostNames");
    static inline const QString IPAddressesKey = QStringLiteral("IPAddresses");
    static inline const QString ConnectionTypeKey = QStringLiteral("ConnectionType");
    static inline const QString USBSerialNumberKey = QStringLiteral("USBSerialNumber");
    static constexpr int ConnectionTypeUSB = 1;
    static constexpr int ConnectionTypeLocalFile = 3;

    // Null for an empty URI and for a "usb" URI without serial number.
    static std::shared_ptr<VKPrinterURLResolver> resolverWithPrinterURI(const QString &printerURI);
    // The URI's scheme in lower case; empty when it has none.
    static QString schemeOfURI(const QString &uri);

    explicit VKPrinterURLResolver(QString printerURI) : printerURI_(std::move(printerURI)) {}
    virtual ~VKPrinterURLResolver() = default;
    VKPrinterURLResolver(const VKPrinterURLResolver &) = delete;
    VKPrinterURLResolver &operator=(const VKPrinterURLResolver &) = delete;

    const QString &printerURI() const { return printerURI_; }
    bool isUSBPrinter() const;
    // True when the answer has been or will be delivered to the block. The base does nothing.
    virtual bool startResolving(const ResolveBlock &block) { return false; }
    // Stops a running resolution; its block is not called.
    virtual void cancel() {}

private:
    QString printerURI_;
};

// Answers a dictionary made in advance, at once.
class VKDirectPrinterURLResolver : public VKPrinterURLResolver {
public:
    VKDirectPrinterURLResolver(QString printerURI, QVariantMap printerInfo)
        : VKPrinterURLResolver(std::move(printerURI)), printerInfo_(std::move(printerInfo)) {}
    const QVariantMap &printerInfo() const { return printerInfo_; }
    bool startResolving(const ResolveBlock &block) override;

private:
    QVariantMap printerInfo_;
};

} // namespace pravon
