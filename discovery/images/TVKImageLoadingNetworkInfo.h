// The record for an image URL: on the device itself (location 1) or on an outside service
// (location 2). Immutable; any thread.
#pragma once

#include "discovery/images/TVKImageLoadingInfo.h"

#include <QUrl>
#include <optional>

namespace pravon {

class TVKImageLoadingNetworkInfo : public TVKImageLoadingInfo {
public:
    TVKImageLoadingNetworkInfo(qint64 location, std::optional<QUrl> imageURL)
        : TVKImageLoadingInfo(location), imageURL_(std::move(imageURL)) {}
    static std::shared_ptr<TVKImageLoadingNetworkInfo> loadingInfoForLocalDevice(const std::optional<QUrl> &url) {
        return std::make_shared<TVKImageLoadingNetworkInfo>(Device, url);
    }
    static std::shared_ptr<TVKImageLoadingNetworkInfo> loadingInfoForExternalService(const std::optional<QUrl> &url) {
        return std::make_shared<TVKImageLoadingNetworkInfo>(External, url);
    }

    const std::optional<QUrl> &imageURL() const { return imageURL_; }
    // An absent URL and an empty one are both invalid; the scheme is not looked at.
    bool isValid() const override { return imageURL_.has_value() && !imageURL_->isEmpty(); }
    // The cast rules out records of other kinds, even at the same location. The base compares
    // locations, so one URL recorded as Device (1) and as External (2) gives two unequal records.
    bool isEqual(const TVKImageLoadingInfo &other) const override {
        const auto *network = dynamic_cast<const TVKImageLoadingNetworkInfo *>(&other);
        return network && TVKImageLoadingInfo::isEqual(other) && network->imageURL_ == imageURL_;
    }
    // The location is left out: equal records still hash alike, and the same URL at locations 1
    // and 2 merely collides.
    size_t hash() const override { return imageURL_ ? qHash(*imageURL_) : 0; }

private:
    const std::optional<QUrl> imageURL_;
};

} // namespace pravon
