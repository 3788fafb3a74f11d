/*
 * Turns a local-files record into its loading operation, reading the printer's values when the
 * factory function is called.
 */
#include "discovery/images/TVKImageLoadingLocalInfo.h"
#include "discovery/images/TVKLocalImageLoadingOperation.h"
#include "discovery/printer/ITVKPrinter.h"

namespace pravon {

TVKDeviceImageProvider::LocalOperationFactory
TVKLocalImageLoadingOperation::factory(std::shared_ptr<ITVKLocalDeviceIconSource> iconSource) {
    return [iconSource](const TVKImageLoadingInfoRef &record) -> std::shared_ptr<TVKImageLoadingOperation> {
        // The cast gives null for a null record as well as for another kind, so one test covers
        // both.
        const auto *local = dynamic_cast<const TVKImageLoadingLocalInfo *>(record.get());
        if (!local || !local->printer())
            return nullptr;
        const std::shared_ptr<ITVKPrinter> &printer = local->printer();
        // Operations from one factory share the captured icon source.
        return std::make_shared<TVKLocalImageLoadingOperation>(record, printer->modelName(), printer->isScanCapable(),
                                                               printer->queueMatchingBlock(), iconSource);
    };
}

} // namespace pravon
