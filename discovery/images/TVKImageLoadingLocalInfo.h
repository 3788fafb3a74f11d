// The record for local files of this machine (location 0): the icon of an existing print queue
// of the printer, else the icon of an installed scan module. Immutable; any thread.
#pragma once

#include "discovery/images/TVKImageLoadingInfo.h"

namespace pravon {

class ITVKPrinter;

class TVKImageLoadingLocalInfo : public TVKImageLoadingInfo {
public:
    explicit TVKImageLoadingLocalInfo(std::shared_ptr<ITVKPrinter> printer)
        : TVKImageLoadingInfo(Local), printer_(std::move(printer)) {}
    static std::shared_ptr<TVKImageLoadingLocalInfo> loadingInfoForLocalFilesForPrinter(std::shared_ptr<ITVKPrinter> printer) {
        return std::make_shared<TVKImageLoadingLocalInfo>(std::move(printer));
    }

    const std::shared_ptr<ITVKPrinter> &printer() const { return printer_; }
    bool isValid() const override { return printer_ != nullptr; }
    // Printers are equal when they are the same object.
    bool isEqual(const TVKImageLoadingInfo &other) const override {
        const auto *local = dynamic_cast<const TVKImageLoadingLocalInfo *>(&other);
        return local && TVKImageLoadingInfo::isEqual(other) && local->printer_ == printer_;
    }
    size_t hash() const override { return std::hash<const void *>()(printer_.get()); }

private:
    const std::shared_ptr<ITVKPrinter> printer_;
};

} // namespace pravon
