// The makers of the workers the screens' models drive, as this program makes them (the device
// discovery manager, the device queue processor, the configuration processors and the package
// runner), and the program's services the screens reach through their context (the network
// settings tracker, the device matching table, the print server's queue list, the utility
// launcher). Each is called when a model first asks for it, never at start-up.
// Main thread only; owns nothing (the caller owns each worker made).
#pragma once

#include "screens/context/TVKModelContext.h"

#include <QString>
#include <functional>

namespace pravon {

class TVKApplicationWorkers {
public:
    // The worker makers of the model context; `signingOrigin` is asked when a package runner is
    // made (the program's own, known once its signature was checked).
    static void fillParts(TVKModelContext::Parts &parts, std::function<QString()> signingOrigin);
    // Pakrun beside this program: installed (../libexec/pravon/pakrun) or in its build tree
    // (../installer-tool/pakrun); the installed one when neither exists.
    static QString pakrunPath();
};

} // namespace pravon
