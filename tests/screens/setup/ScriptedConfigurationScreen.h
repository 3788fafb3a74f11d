// The Wi-Fi configuration screen over a scripted processor (ScriptedPort): the port the screen's
// model makes is handed to the test through `port` as the screen makes it.
#pragma once

#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "tests/screens/setup/ScriptedConfigurationPort.h"

#include <functional>
#include <memory>

namespace pravon::test {

inline std::shared_ptr<TVKPrinterConfigurationViewControllerPlus>
makeScriptedConfigurationScreen(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer,
                                ScriptedPort *&port, std::function<void()> shutdownCompleted = {}) {
    TVKPrinterConfigurationViewControllerPlus::Options options;
    options.makePort = [&port](TVKPrinterConfigurationModel *) {
        auto owned = std::make_unique<ScriptedPort>();
        port = owned.get();
        return owned;
    };
    return TVKNavigationChildController::make<TVKPrinterConfigurationViewControllerPlus>(
        context, std::move(printer), QString(), std::move(shutdownCompleted), options);
}

} // namespace pravon::test
