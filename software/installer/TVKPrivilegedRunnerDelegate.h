// What the privileged runner reports, on the main thread.
#pragma once

#include "platform/foundation/Error.h"

#include <optional>

namespace pravon {

class TVKPrivilegedRunner;

class TVKPrivilegedRunnerDelegate {
public:
    virtual ~TVKPrivilegedRunnerDelegate() = default;
    // The program has ended (nullopt: with status 0), or it could not be run at all.
    virtual void privilegedRunnerDidExecute(TVKPrivilegedRunner &runner, const std::optional<Error> &error) = 0;
    // The wanted streams' ends are ready (TVKPrivilegedRunner::standardInput() and the others);
    // called once the program runs, only when a stream is wanted, before its end is reported.
    virtual void privilegedRunnerDidCreateFileHandlers(TVKPrivilegedRunner &) {}
};

} // namespace pravon
