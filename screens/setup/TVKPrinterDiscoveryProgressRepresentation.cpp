#include "screens/setup/TVKPrinterDiscoveryProgressRepresentation.h"

namespace pravon {

TVKPrinterDiscoveryProgressRepresentation::TVKPrinterDiscoveryProgressRepresentation(QObject *parent)
    : TVKCollectionViewItemRepresentation(parent) {}

TVKPrinterDiscoveryProgressRepresentation::~TVKPrinterDiscoveryProgressRepresentation() = default;

} // namespace pravon
