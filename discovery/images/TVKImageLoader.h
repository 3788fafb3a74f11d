// The device-image loader: printers ask it for the image of their model with one or more
// image-loading records. It keeps one TVKDeviceImageProvider per operation key (the model name,
// or the model name followed by the description for model names with "-"), answers later
// requests for a model whose image is known at once from that cache, and answers every
// registered delegate of a key when its provider finishes (a null image when no place gave one).
// Image operations run on the loader's own queue, at most MaxConcurrentOperationCount at once
// and one at a time per provider.
//
// Threads: main thread only; delegates are called there. Owns its providers and its queue; the
// delegates are not owned (each removes itself with removeLoadingDelegate before it goes away).
#pragma once

#include "base/core/TVKUnretainedArray.h"
#include "discovery/images/TVKDeviceImageProvider.h"
#include "discovery/images/TVKIconServerHelper.h"

#include <QImage>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace pravon {

class OperationQueue;
class TVKImageLoader;

class TVKImageLoaderDelegate {
public:
    virtual ~TVKImageLoaderDelegate() = default;
    // A null image when no place gave one.
    virtual void imageLoaderDidFinishLoadingImage(TVKImageLoader &loader, const QImage &image, const QString &modelName) = 0;
};

class TVKImageLoader : public TVKDeviceImageProviderDelegate {
public:
    static constexpr int MaxConcurrentOperationCount = 5;

    struct Configuration {
        int maxConcurrentOperationCount = MaxConcurrentOperationCount;
        // Bounds every network image load.
        double networkTimeout = 30.0;
        // The device-data server; empty: the configured one ("DeviceDataServerURL").
        QUrl deviceDataServerURL;
        double mapFetchTimeout = TVKIconServerHelper::MapFetchTimeout;
        // Makes the operations of local-files records; the default one when unset.
        TVKDeviceImageProvider::LocalOperationFactory localOperationFactory;
    };

    // The shared loader, made once with the default configuration.
    static std::shared_ptr<TVKImageLoader> defaultLoader();
    // A loader of its own (tests, or a configured server).
    static std::shared_ptr<TVKImageLoader> make(Configuration configuration);
    ~TVKImageLoader() override;
    TVKImageLoader(const TVKImageLoader &) = delete;
    TVKImageLoader &operator=(const TVKImageLoader &) = delete;

    // A null record does nothing at all.
    void loadImageForModelName(const QString &modelName, const std::optional<QString> &modelDescription,
                               const TVKImageLoadingInfoRef &loadingInfo, TVKImageLoaderDelegate *delegate);
    void loadImageForModelName(const QString &modelName, const std::optional<QString> &modelDescription,
                               const std::vector<TVKImageLoadingInfoRef> &loadingInfoArray,
                               TVKImageLoaderDelegate *delegate);
    // Takes the delegate out of every key; a key left without delegates has its download
    // cancelled (the provider stays cached).
    void removeLoadingDelegate(TVKImageLoaderDelegate *delegate);
    void clearCachedModelImage(const QString &key);
    void clearCache();

    void addDelegate(TVKImageLoaderDelegate *delegate, const QString &key);
    static TVKUnretainedArray<TVKImageLoaderDelegate> makeDelegatesArray() { return {}; }

    static QString operationKey(const QString &modelName, const std::optional<QString> &modelDescription);
    const QMap<QString, std::shared_ptr<TVKDeviceImageProvider>> &imageProviders() const { return imageProviders_; }
    const std::shared_ptr<OperationQueue> &operationQueue() const { return operationQueue_; }

    // TVKDeviceImageProviderDelegate
    void deviceImageProviderDidFinishDownloading(TVKDeviceImageProvider &provider) override;

private:
    explicit TVKImageLoader(Configuration configuration);

    const Configuration configuration_;
    const TVKIconServerHelper::Source iconServer_;
    QMap<QString, std::shared_ptr<TVKDeviceImageProvider>> imageProviders_;
    QMap<QString, TVKUnretainedArray<TVKImageLoaderDelegate>> loadingDelegates_;
    std::shared_ptr<OperationQueue> operationQueue_;
};

} // namespace pravon
