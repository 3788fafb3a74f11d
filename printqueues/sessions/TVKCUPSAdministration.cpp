/*
 * Makes a new CUPS administration object on each call, aimed at the host and port that the IPP
 * server settings give at that moment.
 */
#include "printqueues/sessions/TVKCUPSAdministration.h"

#include "ipp/IPPServerSettings.h"
#include "platform/print/CupsPrintServerAdministration.h"

namespace pravon::TVKCUPSAdministration {

std::shared_ptr<IPrintServerAdministration> localServerAdministration() {
    return std::make_shared<CupsPrintServerAdministration>(IPPServerSettings::localServerHost(),
                                                           IPPServerSettings::localServerPort());
}

} // namespace pravon::TVKCUPSAdministration
