// What the check must find (marked "found") and what it must let pass (marked "passes").
#include "screens/setup/Screens.h"

void handDown(TVKNavigationChildController *next, TVKNotAScreen *other, Service &service) {
    dynamic_cast<TVKPlainFinishScreen *>(next);                 // found: cast to a screen class
    dynamic_cast<const TVKFinishScreen *>(next);                // found: cast to a screen class
    dynamic_cast<TVKNotAScreen *>(other);                       // passes: not a screen class
    TVKAppTerminationManager::sharedTerminationManager();       // found: global look-up
    TVKRemindersManager::defaultManager();                      // found: global look-up
    StatvfsFreeSpaceProbe::shared();                            // found: global look-up
    TVKFontsCollection::sharedCollection();                     // passes: appearance table
    service.sharedThing();                                      // passes: a call on an object
    auto made = std::make_shared<TVKNotAScreen>();              // passes: not a look-up
    // TVKUtilityLauncher::sharedLauncher();                    passes: a comment
    const char *text = "TVKUtilityLauncher::sharedLauncher()"; // passes: a string
}
