/*
 * Fills a table of function pointers by looking up each libusb function by name in the shared
 * library. The backend code then calls libusb through this table instead of linking against it.
 */
#include "platform/usb/LibusbLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace pravon {

// Passes loadLibraryTable() the step that fills the table. A member added to the struct needs its
// own line here, or it keeps its null default and a call through it would crash.
const Result<const LibusbLibrary *> &LibusbLibrary::load() {
    return loadLibraryTable<LibusbLibrary>([](LibusbLibrary &table) {
        SharedLibrary library(LibusbLibrary::kSoname);
        // The strings are the full exported names, while the members lack the prefix. The compiler
        // cannot check that a name fits its member, so a wrong pair would call a function through
        // another one's signature.
        library.resolve(table.init, "libusb_init");
        library.resolve(table.exit, "libusb_exit");
        library.resolve(table.has_capability, "libusb_has_capability");
        library.resolve(table.handle_events_timeout_completed, "libusb_handle_events_timeout_completed");
        library.resolve(table.get_pollfds, "libusb_get_pollfds");
        library.resolve(table.free_pollfds, "libusb_free_pollfds");
        library.resolve(table.hotplug_register_callback, "libusb_hotplug_register_callback");
        library.resolve(table.hotplug_deregister_callback, "libusb_hotplug_deregister_callback");

        library.resolve(table.ref_device, "libusb_ref_device");
        library.resolve(table.unref_device, "libusb_unref_device");
        library.resolve(table.get_device_descriptor, "libusb_get_device_descriptor");
        library.resolve(table.get_active_config_descriptor, "libusb_get_active_config_descriptor");
        library.resolve(table.free_config_descriptor, "libusb_free_config_descriptor");
        library.resolve(table.get_bus_number, "libusb_get_bus_number");
        library.resolve(table.get_port_numbers, "libusb_get_port_numbers");

        library.resolve(table.open, "libusb_open");
        library.resolve(table.close, "libusb_close");
        library.resolve(table.kernel_driver_active, "libusb_kernel_driver_active");
        library.resolve(table.detach_kernel_driver, "libusb_detach_kernel_driver");
        library.resolve(table.attach_kernel_driver, "libusb_attach_kernel_driver");
        library.resolve(table.claim_interface, "libusb_claim_interface");
        library.resolve(table.release_interface, "libusb_release_interface");
        library.resolve(table.set_interface_alt_setting, "libusb_set_interface_alt_setting");
        library.resolve(table.clear_halt, "libusb_clear_halt");

        library.resolve(table.control_transfer, "libusb_control_transfer");
        library.resolve(table.alloc_transfer, "libusb_alloc_transfer");
        library.resolve(table.submit_transfer, "libusb_submit_transfer");
        library.resolve(table.cancel_transfer, "libusb_cancel_transfer");
        library.resolve(table.free_transfer, "libusb_free_transfer");
        // The lookups are not checked one by one; this single result stands for opening the
        // library and for all of them.
        return library.error();
    });
}

} // namespace pravon
