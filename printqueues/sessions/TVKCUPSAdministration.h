// The print-server administration that administrators' sessions use unless told otherwise: the
// real one, on the configured local print server. Any thread.
#pragma once

#include "platform/print/IPrintServerAdministration.h"

#include <memory>

namespace pravon::TVKCUPSAdministration {

std::shared_ptr<IPrintServerAdministration> localServerAdministration();

} // namespace pravon::TVKCUPSAdministration
