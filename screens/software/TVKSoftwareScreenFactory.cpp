#include "screens/software/TVKSoftwareScreenFactory.h"

#include "screens/context/view/TVKScreenContext.h"

namespace pravon {

TVKNavigationChildControllerPtr TVKSoftwareScreenFactory::makeFirstScreen(const TVKScreenContext &) { return nullptr; }

} // namespace pravon
