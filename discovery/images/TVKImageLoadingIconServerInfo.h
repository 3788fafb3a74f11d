// The record for the maker's device-data server (location 2): the image is found through the
// server's model-name map from the model name. Immutable; any thread.
#pragma once

#include "discovery/images/TVKImageLoadingInfo.h"

#include <QHashFunctions>
#include <QString>

namespace pravon {

class TVKImageLoadingIconServerInfo : public TVKImageLoadingInfo {
public:
    explicit TVKImageLoadingIconServerInfo(QString modelName)
        : TVKImageLoadingInfo(External), modelName_(std::move(modelName)) {}
    static std::shared_ptr<TVKImageLoadingIconServerInfo> loadingInfoForDeviceWithModelName(const QString &modelName) {
        return std::make_shared<TVKImageLoadingIconServerInfo>(modelName);
    }

    const QString &modelName() const { return modelName_; }
    bool isValid() const override { return !modelName_.isEmpty(); }
    bool isEqual(const TVKImageLoadingInfo &other) const override {
        const auto *server = dynamic_cast<const TVKImageLoadingIconServerInfo *>(&other);
        return server && TVKImageLoadingInfo::isEqual(other) && server->modelName_ == modelName_;
    }
    size_t hash() const override { return qHash(modelName_); }

private:
    const QString modelName_;
};

} // namespace pravon
