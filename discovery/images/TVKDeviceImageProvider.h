// Finds the image of one model (one operation key): tries its image-loading records one after
// another in ascending location, one operation at a time on the loader's queue, and, when all
// of them fail, the device-data server once. The first image found is kept. A record that gave
// nothing is never tried again by the same provider.
//
// Threads: main thread only (the operations report back there). Owns its records and its
// running operation; the delegate (the loader) is not owned.
#pragma once

#include "discovery/images/TVKIconServerHelper.h"
#include "discovery/images/TVKImageLoadingOperation.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pravon {

class OperationQueue;
class TVKDeviceImageProvider;

class TVKDeviceImageProviderDelegate {
public:
    virtual ~TVKDeviceImageProviderDelegate() = default;
    virtual void deviceImageProviderDidFinishDownloading(TVKDeviceImageProvider &provider) = 0;
};

class TVKDeviceImageProvider : public ITVKImageLoadingOperationDelegate {
public:
    // Makes the operation of a local-files record (location 0); null when it cannot.
    using LocalOperationFactory = std::function<std::shared_ptr<TVKImageLoadingOperation>(const TVKImageLoadingInfoRef &)>;

    TVKDeviceImageProvider(QString modelName, QString operationKey, std::shared_ptr<OperationQueue> operationQueue);
    ~TVKDeviceImageProvider() override;
    TVKDeviceImageProvider(const TVKDeviceImageProvider &) = delete;
    TVKDeviceImageProvider &operator=(const TVKDeviceImageProvider &) = delete;

    const QString &modelName() const { return modelName_; }
    const QString &operationKey() const { return operationKey_; }
    TVKDeviceImageProviderDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKDeviceImageProviderDelegate *delegate) { delegate_ = delegate; }
    bool externalServicesEnabled() const { return externalServicesEnabled_; }
    void setExternalServicesEnabled(bool enabled) { externalServicesEnabled_ = enabled; }
    bool loadingFromIconServerPerformed() const { return loadingFromIconServerPerformed_; }
    // How operations are made: the device-data server's helper, the network time-out and the
    // maker of local-files operations (without one, local records give nothing).
    void setIconServer(TVKIconServerHelper::Source iconServer) { iconServer_ = std::move(iconServer); }
    void setNetworkTimeout(double seconds) { networkTimeout_ = seconds; }
    void setLocalOperationFactory(LocalOperationFactory factory) { localOperationFactory_ = std::move(factory); }

    const std::vector<TVKImageLoadingInfoRef> &loadingInfoArray() const { return loadingInfoArray_; }
    const std::vector<TVKImageLoadingInfoRef> &unreachableLoadingInfoSet() const { return unreachableLoadingInfoSet_; }
    const std::shared_ptr<TVKImageLoadingOperation> &imageLoadingOperation() const { return imageLoadingOperation_; }
    const QImage &modelImage() const { return modelImage_; }
    bool isImageLoaded() const { return !modelImage_.isNull(); }

    // Finished at once when the image is there; otherwise adds the records and starts the next
    // load unless one is running.
    void startDownloadingWithImageInfo(const std::vector<TVKImageLoadingInfoRef> &records);
    void startDownloading();
    // Appends the valid records that are neither listed nor known unreachable, then orders the
    // list by location (stable).
    void addImageLoadingInfoObjects(const std::vector<TVKImageLoadingInfoRef> &records);
    std::shared_ptr<TVKImageLoadingOperation> operationWithOperationInfo(const TVKImageLoadingInfoRef &record) const;
    void performImageLoadingFromIconServer();
    // Stops the running operation; the remaining records stay.
    void cancelImageDownloading();

    // ITVKImageLoadingOperationDelegate
    void imageLoaderOperationDidFinishLoadingImage(TVKImageLoadingOperation &operation, const QImage &image) override;

private:
    static bool containsRecord(const std::vector<TVKImageLoadingInfoRef> &list, const TVKImageLoadingInfo &record);

    const QString modelName_;
    const QString operationKey_;
    const std::shared_ptr<OperationQueue> operationQueue_;
    TVKDeviceImageProviderDelegate *delegate_ = nullptr;
    bool externalServicesEnabled_ = false;
    bool loadingFromIconServerPerformed_ = false;
    std::vector<TVKImageLoadingInfoRef> loadingInfoArray_;
    std::vector<TVKImageLoadingInfoRef> unreachableLoadingInfoSet_;
    std::shared_ptr<TVKImageLoadingOperation> imageLoadingOperation_;
    QImage modelImage_;
    TVKIconServerHelper::Source iconServer_;
    double networkTimeout_ = 30.0;
    LocalOperationFactory localOperationFactory_;
};

} // namespace pravon
