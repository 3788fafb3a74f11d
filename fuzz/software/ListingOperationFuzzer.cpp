// A listing body through what the listing operation does with it besides the network: the parse,
// each component's download URL expanded over every fallback scheme, the known-package lookup of
// its identifier, and the merge of duplicates. The merge keeps a subset of the parsed components,
// one per identifier, each with the highest version listed for it.
#include "base/core/TVKFallbackURLs.h"
#include "software/components/TVKVersionComparison.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKKnownPackages.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const TVKSoftwareComponent::Listing listing = TVKSoftwareComponent::softwareComponentsWithDorskJSONPayload(body);
    static const TVKKnownPackages known(QVariantMap{
        {QStringLiteral("com.qz.pkg.Essentials.*"), QVariantMap{{QStringLiteral("Icon"), QStringLiteral("e")}}},
        {QStringLiteral("qz-(?|scan|print)-driver"), QVariantMap{{QStringLiteral("Icon"), QStringLiteral("d")}}},
    });
    for (const TVKSoftwareComponent &component : listing.components) {
        const QList<QUrl> urls =
            TVKFallbackURLs::URLsByUsingFallbackSchemes(component.downloadURL(), TVKFallbackURLs::supportedFallbackSchemes());
        if (!component.downloadURL().isEmpty() && urls.isEmpty())
            std::abort();
        (void)known.knownPackageInfoForPackageID(component.packageIdentifier());
    }
    const QList<TVKSoftwareComponent> merged = TVKDorskComponentsLoadingOperation::mergeDuplicates(listing.components);
    if (merged.size() > listing.components.size())
        std::abort();
    QSet<QString> identifiers;
    for (const TVKSoftwareComponent &component : merged) {
        if (identifiers.contains(component.packageIdentifier()))
            std::abort();
        identifiers.insert(component.packageIdentifier());
        for (const TVKSoftwareComponent &listed : listing.components)
            if (listed.packageIdentifier() == component.packageIdentifier() &&
                TVKVersionComparison::compareVersion(listed.version(), component.version()) > 0)
                std::abort();
    }
    return 0;
}
