// Helpers of the IPP transport tests: waiting on the run loop (RunLoopWait.h), and building
// encoded IPP responses.
#pragma once

#include "ipp/transport/IPPResponse.h"
#include "tests/support/RunLoopWait.h"

#include <utility>
#include <vector>

namespace pravon::test {

// An encoded response with the status and, when given, one printer group of named values.
inline QByteArray encodedResponse(int status,
                                  const std::vector<std::pair<QString, IPPValuePtr>> &printer = {}) {
    IPPResponse r(status);
    if (!printer.empty()) {
        IPPAttributeGroupPtr g = IPPAttributeGroup::printerGroup();
        for (const auto &[name, value] : printer)
            g->addAttribute(IPPAttribute(value, name));
        r.addGroup(g);
    }
    return r.dataRepresentation();
}

} // namespace pravon::test
