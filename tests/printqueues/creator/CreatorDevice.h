// The device of the queue creator's and processor's tests: a settable printer named as the
// maker's "QZ Printer 200", AirPrint-capable, on Bonjour; the tests change its fields.
#pragma once

#include "tests/support/SettablePrinter.h"

namespace pravon::test {

inline std::shared_ptr<SettablePrinter> creatorDevice() {
    auto device = SettablePrinter::make();
    device->name = QStringLiteral("QZ Printer 200");
    device->ident = QStringLiteral("QZ Printer 200 [A1B2C3]");
    device->model = QStringLiteral("QZ Printer 200");
    device->airPrint = true;
    return device;
}

} // namespace pravon::test
