// One of the maker's devices plugged in over USB, as a printer: identity and model from the USB
// strings, the device IDs and the product table (TVKDeviceMatchingInfoProvider), the plain USB
// queue URI (usb://maker/model?serial=...), the IPP-over-USB queue URI and Vesk URLs when its
// IPP-over-USB service is known, queue matching, and the capability flags copied from the
// device when the printer was made. A printer restored from an archive has no device, is never
// connected, matches no device and uses the plain USB URI for the maker's driver.
//
// Threads: made, called and changed on the main thread (or decoded there); the queue-matching
// block may run on any thread (it captures what it compares and reaches the printer weakly).
// Owns a reference on its device and its service info; the image loader is shared.
#pragma once

#include "devicekit/deviceid/VKUSBIterfaceLocator.h"
#include "devicekit/usb/IVKUSBDevice.h"
#include "discovery/connection/ITVKUSBLocatedPrinter.h"
#include "discovery/images/TVKImageLoader.h"
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/usb/ITVKIPPUSBServiceInfo.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/ObservableProperty.h"

#include <QList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class KeyedUnarchiver;

class TVKUSBPrinter : public ITVKPrinter,
                      public ITVKPrinterRepresentation,
                      public ITVKUSBLocatedPrinter,
                      public TVKImageLoaderDelegate,
                      public ICoding,
                      public std::enable_shared_from_this<TVKUSBPrinter> {
public:
    static inline const QString ClassName = QStringLiteral("TVKUSBPrinter");
    using VeskInterfaces = QList<std::shared_ptr<VKUSBIterfaceLocator>>;

    // Null for no device, a device not of the maker, or one whose model name cannot be found.
    static std::shared_ptr<TVKUSBPrinter> printerForUSBDevice(const std::shared_ptr<IVKUSBDevice> &device,
                                                              const ITVKIPPUSBServiceInfoRef &serviceInfo);
    static std::shared_ptr<TVKUSBPrinter> printerForUSBDevice(const std::shared_ptr<IVKUSBDevice> &device) {
        return printerForUSBDevice(device, nullptr);
    }
    // The product table's "Product Identification" of the device's product identifier, else the
    // USB product name, else a reported device-ID model that is not a fax model; null for none.
    static QString modelNameForDevice(const IVKUSBDevice &device);
    // The "USBDevices" table of the shared matching-info provider.
    static QVariantMap deviceMatchingInfo();

    explicit TVKUSBPrinter(std::shared_ptr<IVKUSBDevice> device);
    ~TVKUSBPrinter() override;
    TVKUSBPrinter(const TVKUSBPrinter &) = delete;
    TVKUSBPrinter &operator=(const TVKUSBPrinter &) = delete;

    const std::shared_ptr<IVKUSBDevice> &device() const { return device_; }
    bool isMatchingDevice(const IVKUSBDevice *device) const;
    bool isConnected() const { return device_ && device_->isConnected(); }
    // The USB location identifier of the device (bus and port path); none for a restored printer.
    std::optional<std::uint32_t> locationID() const { return locationID_; }
    const ITVKIPPUSBServiceInfoRef &IPPUSBServiceInfo() const { return IPPUSBServiceInfo_; }
    const QString &deviceIdentifier() const { return deviceIdentifier_; }
    const QString &deviceSerialNumber() const { return deviceSerialNumber_; }
    const QString &deviceManufacturer() const { return deviceManufacturer_; }
    const VeskInterfaces &VeskIS() const { return VeskIS_; }
    std::optional<bool> scanModuleIsPresent() const { return scanModuleIsPresent_; }
    bool preferIPPUSBQueueURL() const { return preferIPPUSBQueueURL_; }
    bool devicePrintCapable() const { return devicePrintCapable_; }
    bool deviceScanCapable() const { return deviceScanCapable_; }
    bool deviceFaxCapable() const { return deviceFaxCapable_; }
    bool deviceAirPrintCapable() const { return deviceAirPrintCapable_; }
    bool hasNonAirPrintVeskInterfaces() const { return hasNonAirPrintVeskInterfaces_; }
    bool hasSeparatePrintInterfaces() const { return hasSeparatePrintInterfaces_; }
    // ippusb://<service name>._ipp._tcp.local./?uuid=<uuid> as URI text (a service instance
    // name is no host QUrl can hold); none without a service name and UUID.
    std::optional<QString> IPPUSBQueueURL() const;
    // The plain USB queue URI as text, the maker's name keeping its case: usb://QZ/model?serial=...
    const std::optional<QString> &printerURIText() const { return printerURIText_; }
    std::optional<QUrl> preferredURLForVeskEngine() const { return baseVeskURL(); }
    // The queue-matching answer for a queue with these facts.
    TVKQueueMatchResult queueMatchResult(bool isFax, const QString &deviceURI,
                                         const std::optional<QString> &printerModelName) const;
    // The same, with the PPD's model name asked for only where it decides (a queue on USB that
    // only the model can match).
    TVKQueueMatchResult
    queueMatchResult(bool isFax, const QString &deviceURI,
                     const std::function<std::optional<QString>()> &printerModelName) const;

    // ITVKPrinter
    void startLoadPrinterImage() override;
    void cancelLoadPrinterImage() override;
    std::optional<QString> printSystemURLForQueueType(TVKQueueType queueType) const override;
    QString identifier() const override { return deviceIdentifier_; }
    QString serialNumber() const override { return deviceSerialNumber_; }
    QString humanReadableName() const override { return modelName_; }
    QString displayIdentifier() const override { return {}; }
    QString modelName() const override { return modelName_; }
    QString modelDescription() const override { return modelDescription_; }
    QString locationDetails() const override { return QStringLiteral("[USB]"); }
    QImage printerImage() const override { return printerImage_.get(); }
    Observation observePrinterImage(std::function<void()> onChange) override;
    QString deviceUUIDString() const override;
    std::optional<QUrl> baseVeskURL() const override;
    // The plain USB queue URI as a URL (QUrl writes the host in lower case).
    std::optional<QUrl> printerURI() const override;
    bool isLoadingPrinterImage() const override { return loadingPrinterImage_.get(); }
    Observation observeLoadingPrinterImage(std::function<void()> onChange) override;
    TVKQueueMatchingBlock queueMatchingBlock() const override;
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override;
    QString displayedName() const override { return modelName_; }
    std::optional<QStringList> products() const override;
    bool isPrintCapable() const override { return devicePrintCapable_; }
    bool isScanCapable() const override;
    bool isAirPrintCapable() const override { return deviceAirPrintCapable_ && IPPUSBServiceInfo_ != nullptr; }
    bool isAirScanCapable() const override { return isScanCapable() && isAirPrintCapable(); }
    bool isSecureAirPrintCapable() const override { return false; }
    bool isAirFaxCapable() const override;
    TVKPrinterLocationType locationType() const override { return TVKPrinterLocationTypeUSB; }
    std::optional<QSet<QString>> hostIPAddresses() const override { return std::nullopt; }
    bool respondsTo(OptionalMember member) const override;
    void updateInfoWithInstalledSoftware() override;
    QString airPrintServiceName() const override;
    std::optional<QString> alternateVeskURI() const override { return alternateVeskURI_; }

    // ITVKPrinterRepresentation
    std::int64_t representationOrder() const override { return TVKRepresentationOrder::Local; }

    // ITVKUSBLocatedPrinter
    std::optional<std::uint32_t> USBLocationID() const override { return locationID_; }

    // TVKImageLoaderDelegate
    void imageLoaderDidFinishLoadingImage(TVKImageLoader &loader, const QImage &image, const QString &modelName) override;

    // ICoding
    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKUSBPrinter> decode(KeyedUnarchiver &coder);
    static void registerCodingClasses();

    // Where the installed scan modules are looked up (the settings' folder when unset), and the
    // image loader (the shared one when unset).
    void setScanModulesFolder(const QString &folder) { scanModulesFolder_ = folder; }
    void setImageLoader(std::shared_ptr<TVKImageLoader> loader) { imageLoader_ = std::move(loader); }

private:
    TVKImageLoader &imageLoader();

    std::shared_ptr<IVKUSBDevice> device_;
    std::shared_ptr<TVKImageLoader> imageLoader_;
    QString modelName_;
    QString deviceIdentifier_;
    QString deviceSerialNumber_;
    QString deviceManufacturer_;
    QString modelDescription_;
    VeskInterfaces VeskIS_;
    ITVKIPPUSBServiceInfoRef IPPUSBServiceInfo_;
    std::optional<QString> printerURIText_;
    std::optional<QString> alternateVeskURI_;
    std::optional<std::uint32_t> locationID_;
    std::optional<bool> scanModuleIsPresent_;
    bool devicePrintCapable_ = false;
    bool deviceScanCapable_ = false;
    bool deviceFaxCapable_ = false;
    bool deviceAirPrintCapable_ = false;
    bool hasNonAirPrintVeskInterfaces_ = false;
    bool hasSeparatePrintInterfaces_ = false;
    bool preferIPPUSBQueueURL_ = false;
    ObservableProperty<QImage> printerImage_;
    ObservableProperty<bool> loadingPrinterImage_{false};
    mutable std::optional<QStringList> products_;
    QString scanModulesFolder_;
};

using TVKUSBPrinterRef = std::shared_ptr<TVKUSBPrinter>;

} // namespace pravon
