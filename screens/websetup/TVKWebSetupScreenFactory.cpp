#include "screens/websetup/TVKWebSetupScreenFactory.h"

#include "screens/context/view/TVKScreenContext.h"

namespace pravon {

TVKNavigationChildControllerPtr TVKWebSetupScreenFactory::makeFirstScreen(const TVKScreenContext &) { return nullptr; }

} // namespace pravon
