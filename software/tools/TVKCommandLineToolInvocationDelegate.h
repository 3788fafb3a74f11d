// Receives the end of a tool run: its exit status and what it wrote to standard output.
// Called on the thread that started the run.
#pragma once

#include <QByteArray>

namespace pravon {

class TVKCommandLineToolInvocation;

class TVKCommandLineToolInvocationDelegate {
public:
    virtual ~TVKCommandLineToolInvocationDelegate() = default;
    virtual void commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *invocation, int status,
                                                    const QByteArray &output) = 0;
};

} // namespace pravon
