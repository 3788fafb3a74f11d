// Loads a device image over HTTP: from the device (location 1), from an outside URL (location 2)
// or from the device-data server, whose image URL is first made from the model name. Every load
// is bounded by a time-out (NetworkLoadTimeout unless the loader configures another), so that a
// device that accepts the connection and never answers does not hold a loader slot for ever.
// Proxy use and certificate validation are on for location 2 only. The HTTP status is not
// examined: a body that is not a PNG image gives no image.
//
// Threads: as TVKImageLoadingOperation; the device-data server helper may block this thread
// while it fetches its model-name map.
#pragma once

#include "discovery/images/TVKIconServerHelper.h"
#include "discovery/images/TVKImageLoadingOperation.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace pravon {

class TVKNetworkImageLoadingOperation : public TVKImageLoadingOperation {
public:
    // Bounds one whole image exchange (connection, request and answer).
    static constexpr double NetworkLoadTimeout = 30.0;

    // `iconServer` gives the device-data server's helper (used for a server record only).
    TVKNetworkImageLoadingOperation(TVKImageLoadingInfoRef loadingInfo, TVKIconServerHelper::Source iconServer,
                                    double timeout = NetworkLoadTimeout);

    const std::optional<QUrl> &imageURL() const { return imageURL_; }
    const QString &modelName() const { return modelName_; }
    bool shouldDetermineImageURL() const { return shouldDetermineImageURL_; }
    bool useProxyFlag() const { return useProxyFlag_; }
    bool validateCertFlag() const { return validateCertFlag_; }
    double timeout() const { return timeout_; }

    void performOperationTask() override;

private:
    std::optional<QUrl> imageURL_;
    QString modelName_;
    bool shouldDetermineImageURL_ = false;
    bool useProxyFlag_ = false;
    bool validateCertFlag_ = false;
    const TVKIconServerHelper::Source iconServer_;
    const double timeout_;
};

} // namespace pravon
