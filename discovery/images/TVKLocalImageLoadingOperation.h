// Loads a device image from local files (a location-0 record): the icon of an existing print
// queue of the printer, else, for a scan-capable printer, the icon of its installed scan module.
// The printer's model name, scan capability and queue-matching block are copied when the
// operation is made, so that the operation never touches the printer on its own thread.
//
// Threads: as TVKImageLoadingOperation. Owns its copies and its icon source.
#pragma once

#include "discovery/images/ITVKLocalDeviceIconSource.h"
#include "discovery/images/TVKDeviceImageProvider.h"
#include "discovery/images/TVKImageLoadingOperation.h"

#include <QString>

namespace pravon {

class TVKLocalImageLoadingOperation : public TVKImageLoadingOperation {
public:
    // How long the queue list is waited for.
    static constexpr double QueueListTimeout = 3.0;
    // Largest icon file read.
    static constexpr qint64 MaxIconFileSize = 8 * 1024 * 1024;

    TVKLocalImageLoadingOperation(TVKImageLoadingInfoRef loadingInfo, QString modelName, bool scanCapable,
                                  ITVKLocalDeviceIconSource::QueueMatcher queueMatchingBlock,
                                  std::shared_ptr<ITVKLocalDeviceIconSource> iconSource);

    // Makes the operation of a local-files record from its printer, with `iconSource` (the
    // default source when null); null for a record without a printer.
    static TVKDeviceImageProvider::LocalOperationFactory
    factory(std::shared_ptr<ITVKLocalDeviceIconSource> iconSource = nullptr);

    const QString &modelName() const { return modelName_; }
    bool scanCapable() const { return scanCapable_; }
    const ITVKLocalDeviceIconSource::QueueMatcher &queueMatchingBlock() const { return queueMatchingBlock_; }

    void performOperationTask() override;
    // The image of a local file URL; null for other URLs, missing, oversized or non-PNG files.
    static QImage imageFromLocalURL(const std::optional<QUrl> &url);

private:
    const QString modelName_;
    const bool scanCapable_;
    const ITVKLocalDeviceIconSource::QueueMatcher queueMatchingBlock_;
    const std::shared_ptr<ITVKLocalDeviceIconSource> iconSource_;
};

} // namespace pravon
