/*
 * Requests become one cached provider per operation key, and each provider's result is passed on
 * to the delegates registered under that key. A request looks in imageProviders_ first: a loaded
 * provider answers inside the call, an unfinished one is handed the new records, and otherwise a
 * new provider is fully set up before it starts. loadingDelegates_ uses the same keys but lives
 * apart, so answered delegates stay registered until they are removed. When a provider reports its
 * end, the delegates are called first, and a provider without an image is then dropped, so that a
 * later request begins afresh.
 */
#include "discovery/images/TVKImageLoader.h"

#include "discovery/images/TVKLocalImageLoadingOperation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/OperationQueue.h"

namespace pravon {

std::shared_ptr<TVKImageLoader> TVKImageLoader::defaultLoader() {
    static const std::shared_ptr<TVKImageLoader> loader = make(Configuration());
    return loader;
}

std::shared_ptr<TVKImageLoader> TVKImageLoader::make(Configuration configuration) {
    return std::shared_ptr<TVKImageLoader>(new TVKImageLoader(std::move(configuration)));
}

// Both branches only build a source: the helper is made, and its map fetched, when the source is
// first called, so constructing a loader does not wait for the server. configuration_ is declared
// before iconServer_ and is therefore already filled when read here.
TVKImageLoader::TVKImageLoader(Configuration configuration)
    : configuration_(std::move(configuration)),
      iconServer_(configuration_.deviceDataServerURL.isEmpty()
                      ? TVKIconServerHelper::Source([] { return TVKIconServerHelper::sharedInstance(); })
                      : TVKIconServerHelper::onceSource(configuration_.deviceDataServerURL,
                                                        configuration_.mapFetchTimeout)),
      operationQueue_(OperationQueue::make(QStringLiteral("TVKImageLoader"))) {
    operationQueue_->setMaxConcurrentOperationCount(configuration_.maxConcurrentOperationCount);
}

TVKImageLoader::~TVKImageLoader() {
    // Providers are shared and may outlive the loader, so their raw pointer back to it must be
    // cleared.
    for (const auto &provider : std::as_const(imageProviders_))
        provider->setDelegate(nullptr);
}

QString TVKImageLoader::operationKey(const QString &modelName, const std::optional<QString> &modelDescription) {
    // With the description "Office", "AB-1" gives the key "AB-1Office" while "AB1" stays "AB1".
    // Without a description the name alone is the key.
    if (modelDescription && modelName.contains(u'-'))
        return modelName + *modelDescription;
    return modelName;
}

void TVKImageLoader::loadImageForModelName(const QString &modelName, const std::optional<QString> &modelDescription,
                                           const TVKImageLoadingInfoRef &loadingInfo, TVKImageLoaderDelegate *delegate) {
    if (!loadingInfo)
        return;
    loadImageForModelName(modelName, modelDescription, std::vector<TVKImageLoadingInfoRef>{loadingInfo}, delegate);
}

void TVKImageLoader::loadImageForModelName(const QString &modelName, const std::optional<QString> &modelDescription,
                                           const std::vector<TVKImageLoadingInfoRef> &loadingInfoArray,
                                           TVKImageLoaderDelegate *delegate) {
    // Answered inside the call with a null image; no provider is made or cached.
    if (modelName.isEmpty()) {
        if (delegate)
            delegate->imageLoaderDidFinishLoadingImage(*this, QImage(), modelName);
        return;
    }
    const QString key = operationKey(modelName, modelDescription);
    if (const auto existing = imageProviders_.value(key)) {
        if (existing->isImageLoaded()) {
            if (delegate)
                delegate->imageLoaderDidFinishLoadingImage(*this, existing->modelImage(), modelName);
            return;
        }
        addDelegate(delegate, key);
        existing->startDownloadingWithImageInfo(loadingInfoArray);
        return;
    }
    auto provider = std::make_shared<TVKDeviceImageProvider>(modelName, key, operationQueue_);
    provider->setExternalServicesEnabled(true);
    provider->setDelegate(this);
    provider->setIconServer(iconServer_);
    provider->setNetworkTimeout(configuration_.networkTimeout);
    provider->setLocalOperationFactory(configuration_.localOperationFactory
                                           ? configuration_.localOperationFactory
                                           : TVKLocalImageLoadingOperation::factory());
    // The provider is stored and the delegate registered before the start, because the finish
    // callback looks up its waiters by key: a finish reported during the start would otherwise
    // find nobody to answer.
    imageProviders_.insert(key, provider);
    addDelegate(delegate, key);
    provider->startDownloadingWithImageInfo(loadingInfoArray);
}

void TVKImageLoader::addDelegate(TVKImageLoaderDelegate *delegate, const QString &key) {
    if (!delegate)
        return;
    auto it = loadingDelegates_.find(key);
    if (it == loadingDelegates_.end())
        it = loadingDelegates_.insert(key, makeDelegatesArray());
    // A delegate that asks twice for the same key is still called once per finish.
    if (!it->containsObject(delegate))
        it->addObject(delegate);
}

void TVKImageLoader::removeLoadingDelegate(TVKImageLoaderDelegate *delegate) {
    // A copy of the keys, since entries are erased from the map inside the loop.
    const QStringList keys = loadingDelegates_.keys();
    for (const QString &key : keys) {
        auto it = loadingDelegates_.find(key);
        it->removeObject(delegate);
        if (it->count() == 0) {
            if (const auto provider = imageProviders_.value(key))
                provider->cancelImageDownloading();
            loadingDelegates_.erase(it);
        }
    }
}

void TVKImageLoader::clearCachedModelImage(const QString &key) {
    // Takes the provider out of the map but leaves the key's delegates registered; the next
    // request for the key makes a new provider.
    if (const auto provider = imageProviders_.take(key)) {
        provider->setDelegate(nullptr);
        // Released on a later turn: the provider may be inside one of its own calls.
        DispatchQueue::main()->async([provider] {});
    }
}

void TVKImageLoader::clearCache() {
    const QStringList keys = imageProviders_.keys();
    for (const QString &key : keys)
        clearCachedModelImage(key);
}

void TVKImageLoader::deviceImageProviderDidFinishDownloading(TVKDeviceImageProvider &provider) {
    const QString key = provider.operationKey();
    const auto it = loadingDelegates_.constFind(key);
    if (it == loadingDelegates_.cend() || it->count() == 0)
        return;
    // Everything the loop needs is copied first, because a delegate may call back into the loader
    // and change both maps.
    const QImage image = provider.modelImage();
    const QString modelName = provider.modelName();
    const bool loaded = provider.isImageLoaded();
    const QList<TVKImageLoaderDelegate *> delegates = it->allObjects();
    for (TVKImageLoaderDelegate *delegate : delegates) {
        // A delegate that an earlier one removed (and may have destroyed) is skipped.
        const auto current = loadingDelegates_.constFind(key);
        if (current == loadingDelegates_.cend() || !current->containsObject(delegate))
            continue;
        delegate->imageLoaderDidFinishLoadingImage(*this, image, modelName);
    }
    // The pointer is compared because a delegate may have cleared this key and asked again during
    // the loop; the new provider now under the key must stay.
    if (!loaded && imageProviders_.value(key).get() == &provider)
        clearCachedModelImage(key);
}

} // namespace pravon
