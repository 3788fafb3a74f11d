// A model. It may own and make workers; the look-ups and protocol error headers are found here too.
#include "ipp/transport/IPPConnectionHandler.h"                 // found: an IPP header
#include "platform/foundation/Error.h"                          // passes: no protocol error header
#include "../../../ipp/IPPStatusCode.h"                        // found: an IPP header by a relative path
#include "../Screens.h"                                         // passes: a relative include of screens/

void start(Models &models) {
    auto processor = std::make_shared<TVKDeviceQueueProcessor>(); // passes: a model owns its worker
    auto queue = models.makeQueueProcessor(device);             // passes: a model makes its worker
    UserDefaults::standard().boolForKey(key);                   // found: global look-up
    model.queueProcessor()->start();                            // passes: a model drives its worker
    auto browser = std::make_shared<TVKBonjourServiceBrowser>(); // passes: a model makes its worker
}
