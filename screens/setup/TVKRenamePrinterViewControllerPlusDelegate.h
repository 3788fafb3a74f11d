// What the owner of the rename popover hears: the popover is about to close (the name is already
// taken from the field), and it has closed. Both optional. Main thread only.
#pragma once

namespace pravon {

class TVKRenamePrinterViewControllerPlus;

class TVKRenamePrinterViewControllerPlusDelegate {
public:
    virtual ~TVKRenamePrinterViewControllerPlusDelegate() = default;
    virtual void renamePrinterControllerWillClose(TVKRenamePrinterViewControllerPlus *controller) {}
    virtual void renamePrinterControllerDidClose(TVKRenamePrinterViewControllerPlus *controller) {}
};

} // namespace pravon
