// Told when a popover is about to show, about to close and has closed. Every member is optional
// (nothing by default). Main thread only.
#pragma once

namespace pravon {

class TVKPopover;

class TVKPopoverDelegate {
public:
    virtual ~TVKPopoverDelegate() = default;
    virtual void popoverWillShow(TVKPopover *popover) {}
    virtual void popoverWillClose(TVKPopover *popover) {}
    virtual void popoverDidClose(TVKPopover *popover) {}
};

} // namespace pravon
