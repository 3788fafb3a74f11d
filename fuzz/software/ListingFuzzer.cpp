// The listing parse never fails on its own: it gives components or an error, never both, and
// every component it gives is a valid one (the creation rules hold for it again).
#include "software/components/TVKSoftwareComponent.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using pravon::TVKSoftwareComponent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const TVKSoftwareComponent::Listing listing = TVKSoftwareComponent::softwareComponentsWithDorskJSONPayload(body);
    if (!listing.components.isEmpty() && listing.error)
        std::abort();
    if (listing.error && listing.error->code != TVKSoftwareComponent::InvalidListingError &&
        listing.error->code != TVKSoftwareComponent::NotSupportedError)
        std::abort();
    for (const TVKSoftwareComponent &component : listing.components) {
        if (!TVKSoftwareComponent::softwareComponentWithPackageIdentifier(component.packageIdentifier(), component.version(),
                                                                         component.componentType(),
                                                                         component.solutionType(), component.minVersion()))
            std::abort();
        (void)component.description();
    }
    return 0;
}
