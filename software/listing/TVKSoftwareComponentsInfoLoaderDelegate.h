// What a component-list loader reports: exactly one of the two calls at the end of each load that
// is not cancelled, always on the main thread. The loader holds its delegate unretained.
#pragma once

#include "platform/foundation/Error.h"
#include "software/components/TVKSoftwareComponent.h"

#include <QList>
#include <optional>

namespace pravon {

class TVKSoftwareComponentsInfoLoader;

class TVKSoftwareComponentsInfoLoaderDelegate {
public:
    virtual ~TVKSoftwareComponentsInfoLoaderDelegate() = default;
    // The components; nullopt when the service listed the model only as "NOT SUPPORTED".
    virtual void componentsInfoLoaderDidLoadComponents(TVKSoftwareComponentsInfoLoader *loader,
                                                       const std::optional<QList<TVKSoftwareComponent>> &components) = 0;
    virtual void componentsInfoLoaderDidReportError(TVKSoftwareComponentsInfoLoader *loader, const Error &error) = 0;
};

} // namespace pravon
