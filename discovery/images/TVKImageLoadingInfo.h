// Image-loading records: value objects that each name one place where a device image may be
// found. The base record is never valid; the subclasses add what their place needs. Records are
// tried in ascending location (local files, then the device, then an outside service).
// Immutable once made; any thread.
#pragma once

#include <QtGlobal>
#include <memory>

namespace pravon {

class TVKImageLoadingInfo {
public:
    enum ImageLocation : qint64 { Local = 0, Device = 1, External = 2 };

    explicit TVKImageLoadingInfo(qint64 imageLocation) : imageLocation_(imageLocation) {}
    virtual ~TVKImageLoadingInfo() = default;

    qint64 imageLocation() const { return imageLocation_; }
    virtual bool isValid() const { return false; }
    // The other is of this record's class (or a subclass of it) with the same location; the
    // subclasses add their own field.
    virtual bool isEqual(const TVKImageLoadingInfo &other) const { return other.imageLocation_ == imageLocation_; }
    virtual size_t hash() const { return size_t(imageLocation_); }

private:
    const qint64 imageLocation_;
};

using TVKImageLoadingInfoRef = std::shared_ptr<const TVKImageLoadingInfo>;

} // namespace pravon
