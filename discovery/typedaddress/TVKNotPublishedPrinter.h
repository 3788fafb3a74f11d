// A device found at an address or host name the user typed (a device that does not announce
// itself): its identity from the device's product configuration over Vesk and its IPP
// attributes, its print-system URLs built on the typed host, queue matching by that host, and the
// setup warning that scanning needs an announced device. Archived with its identity, base URL,
// image URL and typed text; a restored printer has no addresses, no IPP URL and no image, and its
// supported protocols are set again by whoever connects it.
//
// Threads: made, changed and called on the main thread (or decoded there); the queue-matching
// block may run on any thread (it captures the hosts it compares). The image loader is shared.
#pragma once

#include "discovery/images/TVKImageLoader.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/ObservableProperty.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace pravon {

class KeyedUnarchiver;

class TVKNotPublishedPrinter : public ITVKPrinter,
                               public ITVKPrinterRepresentation,
                               public TVKImageLoaderDelegate,
                               public ICoding,
                               public std::enable_shared_from_this<TVKNotPublishedPrinter> {
public:
    static inline const QString ClassName = QStringLiteral("TVKNotPublishedPrinter");

    explicit TVKNotPublishedPrinter(QSet<QString> hostIPAddresses = {});
    ~TVKNotPublishedPrinter() override;
    TVKNotPublishedPrinter(const TVKNotPublishedPrinter &) = delete;
    TVKNotPublishedPrinter &operator=(const TVKNotPublishedPrinter &) = delete;

    // "http://<candidate address>/": where the device was asked, also its Vesk base URL.
    const std::optional<QUrl> &baseURL() const { return baseURL_; }
    void setBaseURL(std::optional<QUrl> url) { baseURL_ = std::move(url); }
    void setModelName(const QString &name) { modelName_ = name; }
    void setModelDescription(const QString &description) { modelDescription_ = description; }
    void setSerialNumber(const QString &serialNumber) { serialNumber_ = serialNumber; }
    const QString &deviceIdentifier() const { return deviceIdentifier_; }
    void setDeviceIdentifier(const QString &identifier) { deviceIdentifier_ = identifier; }
    // The device's image, on the base URL's host.
    const std::optional<QUrl> &imageURL() const { return imageURL_; }
    void setImageURL(std::optional<QUrl> url) { imageURL_ = std::move(url); }
    void setLocationDetails(const QString &details) { locationDetails_ = details; }
    // The device's IPP URL from its attributes.
    const std::optional<QUrl> &IPPURL() const { return IPPURL_; }
    void setIPPURL(std::optional<QUrl> url) { IPPURL_ = std::move(url); }
    bool scanManifestDeclared() const { return scanManifestDeclared_; }
    void setScanManifestDeclared(bool declared) { scanManifestDeclared_ = declared; }
    // The base URL's host ("" without a base URL).
    QString host() const;

    // ITVKPrinter
    void startLoadPrinterImage() override;
    void cancelLoadPrinterImage() override;
    std::optional<QString> printSystemURLForQueueType(TVKQueueType queueType) const override;
    QString identifier() const override { return modelName_; }
    QString serialNumber() const override { return serialNumber_; }
    QString humanReadableName() const override { return modelName_; }
    QString displayIdentifier() const override { return {}; }
    QString modelName() const override { return modelName_; }
    QString modelDescription() const override { return modelDescription_; }
    QString locationDetails() const override { return locationDetails_; }
    QImage printerImage() const override { return printerImage_.get(); }
    Observation observePrinterImage(std::function<void()> onChange) override;
    QString deviceUUIDString() const override { return deviceIdentifier_.toLower(); }
    std::optional<QUrl> baseVeskURL() const override { return baseURL_; }
    std::optional<QUrl> printerURI() const override;
    bool isLoadingPrinterImage() const override { return loadingPrinterImage_.get(); }
    Observation observeLoadingPrinterImage(std::function<void()> onChange) override;
    TVKQueueMatchingBlock queueMatchingBlock() const override;
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override;
    QString displayedName() const override { return host(); }
    std::optional<QStringList> products() const override;
    // Not a scanner or sender of the maker's scanner-only lines.
    bool isPrintCapable() const override;
    bool isScanCapable() const override;
    bool isAirPrintCapable() const override { return false; }
    bool isAirScanCapable() const override { return false; }
    bool isSecureAirPrintCapable() const override { return false; }
    bool isAirFaxCapable() const override { return false; }
    TVKPrinterLocationType locationType() const override { return TVKPrinterLocationTypeManual; }
    std::optional<QSet<QString>> hostIPAddresses() const override { return hostIPAddresses_; }
    bool respondsTo(OptionalMember member) const override;
    bool needsPrintingProtocolsSupportInfo() const override { return true; }
    QStringList supportedPrintingProtocols() const override { return supportedPrintingProtocols_; }
    void setSupportedPrintingProtocols(const QStringList &protocols) override { supportedPrintingProtocols_ = protocols; }

    // ITVKPrinterRepresentation
    std::int64_t representationOrder() const override { return TVKRepresentationOrder::Local; }
    bool respondsToSetupWarningInfo() const override { return true; }
    std::optional<QMap<QString, QString>> setupWarningInfo() const override;

    // TVKImageLoaderDelegate
    void imageLoaderDidFinishLoadingImage(TVKImageLoader &loader, const QImage &image, const QString &modelName) override;

    // ICoding
    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKNotPublishedPrinter> decode(KeyedUnarchiver &coder);
    static void registerCodingClasses();

    // The image loader (the shared one when unset).
    void setImageLoader(std::shared_ptr<TVKImageLoader> loader) { imageLoader_ = std::move(loader); }

private:
    TVKImageLoader &imageLoader();

    QSet<QString> hostIPAddresses_;
    std::optional<QUrl> baseURL_;
    QString modelName_;
    QString modelDescription_;
    QString serialNumber_;
    QString deviceIdentifier_;
    std::optional<QUrl> imageURL_;
    QString locationDetails_;
    std::optional<QUrl> IPPURL_;
    bool scanManifestDeclared_ = false;
    QStringList supportedPrintingProtocols_;
    ObservableProperty<QImage> printerImage_;
    ObservableProperty<bool> loadingPrinterImage_{false};
    std::shared_ptr<TVKImageLoader> imageLoader_;
};

using TVKNotPublishedPrinterRef = std::shared_ptr<TVKNotPublishedPrinter>;

} // namespace pravon
