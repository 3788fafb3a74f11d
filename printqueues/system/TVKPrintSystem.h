// The print system the queue classes read: a backend set by the program or a test, else the
// libcups backend on the configured local print server (IPPServerSettings: CUPS_SERVER, the
// "LocalPrintServer" setting, "localhost:631"), made again when that setting changes.
// Threads: any thread. Owns: the shared backend.
#pragma once

#include "platform/print/IPrintSystemBackend.h"

#include <memory>

namespace pravon {

class TVKPrintSystem {
public:
    static std::shared_ptr<IPrintSystemBackend> shared();
    // Replaces the shared backend; nullptr goes back to the configured server's.
    static void setShared(std::shared_ptr<IPrintSystemBackend> backend);
};

} // namespace pravon
