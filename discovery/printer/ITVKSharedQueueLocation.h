// Where a device that another computer shares through its print server can be reached: the
// sharing host and the path of its queue there ("/printers/<name>"). Printer classes that can be
// such a device implement it beside ITVKPrinter, so that the print queues can make a local queue
// that forwards to the shared one without knowing the printer classes.
//
// Threads: as ITVKPrinter (the main thread).
#pragma once

#include <QString>

namespace pravon {

class ITVKSharedQueueLocation {
public:
    virtual ~ITVKSharedQueueLocation() = default;
    virtual QString deviceHostName() const = 0;
    virtual QString deviceQueuePath() const = 0;
};

} // namespace pravon
