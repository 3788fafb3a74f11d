// A device on the local network: the printer that stands on the services group of the device
// and answers from its services, chiefly from its proper service (the one it prefers by priority
// and then by kind: "_ipps._tcp.", "_ipp._tcp.", "_pdl-datastream._tcp.", "_printer._tcp.",
// "_wsd."). Later groups of the same device merge into it; withdrawn services leave it.
//
// Threads: made, called and changed on the main thread (or decoded there); the group it stands
// on guards itself. Owns its group; the image loader is shared. Archivable (keyed).
#pragma once

#include "discovery/images/TVKImageLoader.h"
#include "discovery/network/TVKPrintServicesGroup.h"
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/printer/ITVKSharedQueueLocation.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/ObservableProperty.h"

#include <QImage>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pravon {

class KeyedUnarchiver;

class TVKNetworkPrinter : public ITVKPrinter,
                          public ITVKPrinterRepresentation,
                          public ITVKSharedQueueLocation,
                          public TVKImageLoaderDelegate,
                          public ICoding,
                          public std::enable_shared_from_this<TVKNetworkPrinter> {
public:
    using ServiceRef = TVKPrintServicesGroup::ServiceRef;
    using ServicePredicate = std::function<bool(const TVKService &)>;

    static inline const QString ClassName = QStringLiteral("TVKNetworkPrinter");
    static inline const QString DefaultImagePath = QStringLiteral("/webApps/images/printer.png");

    // Null for a group without services; otherwise a printer that has taken its values from its
    // proper service. Images load through `loader` (the shared loader when null).
    static std::shared_ptr<TVKNetworkPrinter> printerWithServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group,
                                                                       std::shared_ptr<TVKImageLoader> loader = nullptr);
    ~TVKNetworkPrinter() override;
    TVKNetworkPrinter(const TVKNetworkPrinter &) = delete;
    TVKNetworkPrinter &operator=(const TVKNetworkPrinter &) = delete;

    // False unless the object is a network printer; then its own answer.
    static bool isSharedNetworkPrinter(const ITVKPrinter *printer);
    static bool isRIOUSBNetworkPrinter(const ITVKPrinter *printer);
    static bool isAirPrintOrGenericSharedNetworkPrinter(const ITVKPrinter *printer);
    static bool isIPPUSBPrinter(const ITVKPrinter *printer);
    static QSet<QString> AirPrintRequiredServiceTypes();
    static const QSet<QString> &supportedWSDPrintQueueURLSchemes();
    static const QStringList &alternateServicesPriorityOrder();

    // Negative when a comes first, positive when b does, 0 when they are the same.
    static int printServicesPriorityComparator(const TVKService &a, const TVKService &b);
    ServiceRef properService() const { return properServiceWithPredicate({}); }
    ServiceRef properServiceWithPredicate(const ServicePredicate &predicate) const;
    void updateWithProperService();
    bool canAppendServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group) const;
    bool appendServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group);
    bool removeService(const ServiceRef &service);
    bool removeServiceWithID(const QString &identifier);
    bool hasAvailableServices() const;
    void updateSerialNumber(const QString &serialNumber) { serialNumber_ = serialNumber; }
    bool isSharedPrinter() const;
    bool isRIOUSBPrinter() const;
    bool isIPPUSBPrinter() const;
    bool isAirPrintOrGenericSharedPrinter() const;
    bool conformsToAirPrintForServiceType(const QString &type, const QSet<QString> &requiredServiceTypes) const;
    bool conformsToAirPrint() const;
    bool conformsToSecureAirPrint() const;
    QString printerMakeAndModel() const;
    QString deviceHostName() const override;
    QString deviceQueuePath() const override;
    std::optional<QUrl> baseVeskURL(const QString &scheme) const;
    std::optional<QUrl> defaultImageURL() const;
    std::optional<QUrl> printerImageURL() const;
    bool printQueueHasProperServiceType(const QString &queuePrintServiceType) const;
    // The queue-matching answer for a queue with these facts (what queueMatchingBlock() answers
    // for a print queue: its fax flag, device URI and Bonjour service type).
    TVKQueueMatchResult queueMatchResult(bool isFax, const QString &deviceURI, const QString &printServiceType) const;
    QString description() const;

    const std::shared_ptr<TVKPrintServicesGroup> &servicesGroup() const { return servicesGroup_; }
    std::optional<bool> scanModuleIsPresent() const { return scanModuleIsPresent_; }
    // Called on the main thread after the name, the location or the warning changed.
    [[nodiscard]] Observation observeRepresentation(std::function<void()> onChange);

    // ITVKPrinter
    void startLoadPrinterImage() override;
    void cancelLoadPrinterImage() override;
    std::optional<QString> printSystemURLForQueueType(TVKQueueType queueType) const override;
    QString identifier() const override { return identifier_; }
    QString serialNumber() const override { return serialNumber_; }
    QString humanReadableName() const override { return humanReadableName_; }
    QString displayIdentifier() const override { return {}; }
    QString modelName() const override { return modelName_; }
    QString modelDescription() const override;
    QString locationDetails() const override { return locationDetails_; }
    QImage printerImage() const override { return printerImage_.get(); }
    Observation observePrinterImage(std::function<void()> onChange) override;
    QString deviceUUIDString() const override;
    std::optional<QUrl> baseVeskURL() const override { return baseVeskURL(QString()); }
    std::optional<QUrl> printerURI() const override { return printerURI_; }
    bool isLoadingPrinterImage() const override { return loadingPrinterImage_.get(); }
    Observation observeLoadingPrinterImage(std::function<void()> onChange) override;
    TVKQueueMatchingBlock queueMatchingBlock() const override;
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override;
    QString displayedName() const override { return identifier_; }
    std::optional<QStringList> products() const override { return products_; }
    bool isPrintCapable() const override;
    bool isScanCapable() const override;
    bool isAirPrintCapable() const override;
    bool isAirScanCapable() const override;
    bool isSecureAirPrintCapable() const override { return conformsToSecureAirPrint(); }
    bool isAirFaxCapable() const override;
    TVKPrinterLocationType locationType() const override;
    std::optional<QSet<QString>> hostIPAddresses() const override;
    bool respondsTo(OptionalMember member) const override;
    void updateInfoWithInstalledSoftware() override;
    bool needsPrintingProtocolsSupportInfo() const override;
    QStringList supportedPrintingProtocols() const override { return supportedPrintingProtocols_; }
    void setSupportedPrintingProtocols(const QStringList &protocols) override { supportedPrintingProtocols_ = protocols; }

    // ITVKPrinterRepresentation
    std::int64_t representationOrder() const override { return TVKRepresentationOrder::Network; }
    bool respondsToSetupWarningInfo() const override { return true; }
    std::optional<QMap<QString, QString>> setupWarningInfo() const override;

    // TVKImageLoaderDelegate
    void imageLoaderDidFinishLoadingImage(TVKImageLoader &loader, const QImage &image, const QString &modelName) override;

    // ICoding
    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKNetworkPrinter> decode(KeyedUnarchiver &coder);
    static void registerCodingClasses();

    // Whether the installed software brings a scan module for a model; without one, the installed
    // scan modules answer (TVKInstalledComponentsInfo).
    using ScanModuleQuery = std::function<bool(const QString &modelName)>;
    void setScanModuleQuery(ScanModuleQuery query) { scanModuleQuery_ = std::move(query); }

private:
    TVKNetworkPrinter(std::shared_ptr<TVKPrintServicesGroup> group, std::shared_ptr<TVKImageLoader> loader);
    QList<ServiceRef> services() const;
    TVKImageLoader &imageLoader();
    void notifyRepresentation();

    std::shared_ptr<TVKPrintServicesGroup> servicesGroup_;
    std::shared_ptr<TVKImageLoader> imageLoader_;
    QString humanReadableName_;
    QString locationDetails_;
    ObservableProperty<QImage> printerImage_;
    ObservableProperty<bool> loadingPrinterImage_{false};
    std::optional<QStringList> products_;
    QString modelName_;
    QString serialNumber_;
    QString identifier_;
    std::optional<QUrl> printerURI_;
    QStringList supportedPrintingProtocols_;
    std::optional<bool> scanModuleIsPresent_;
    ScanModuleQuery scanModuleQuery_;
    ObservableProperty<quint64> representationGeneration_{0};
};

} // namespace pravon
