// The listing of the maker's software as the program makes it, for the tests' model contexts
// (the listing service is the one the test's environment names). Header-only; main thread.
#pragma once

#include "discovery/printer/ITVKPrinter.h"
#include "software/listing/TVKSoftwareComponentsInfoLoader.h"

#include <memory>
#include <optional>

namespace pravon::test {

inline std::shared_ptr<TVKDorskComponentsInfoLoader> programListing(const QString &modelName,
                                                                    const QStringList &fallbackURLSchemes,
                                                                    std::optional<double> loadingTimeout,
                                                                    const std::shared_ptr<ITVKPrinter> &device) {
    return loadingTimeout ? TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(modelName, fallbackURLSchemes,
                                                                                  *loadingTimeout, device.get())
                          : TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(modelName, fallbackURLSchemes,
                                                                                  device.get());
}

} // namespace pravon::test
