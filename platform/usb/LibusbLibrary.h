// The functions of libusb-1.0 that the libusb backend, its devices and interfaces call, looked up
// when the first watch starts rather than bound at program start (neither the library nor the
// libudev it brings is needed to show the first window). Loaded once, on whichever thread asks
// first; the table is read-only afterwards and shared by every thread. Owns nothing: the library
// stays loaded for the life of the process.
//
// The members drop the "libusb_" prefix; each is typed as the library declares it. The header's
// inline helpers (libusb_fill_bulk_transfer and the like) only fill structures and need no entry.
#pragma once

#include "platform/foundation/Error.h"

#include <libusb-1.0/libusb.h>

namespace pravon {

struct LibusbLibrary {
    // Debian 12's soname of the library (package libusb-1.0-0).
    static constexpr const char *kSoname = "libusb-1.0.so.0";

    // The table with every function set, or why the library or one of its functions is missing.
    // The first call loads the library (thread-safe); later calls return the same answer.
    static const Result<const LibusbLibrary *> &load();

    // The context, its capabilities and its event handling.
    decltype(&::libusb_init) init = nullptr;
    decltype(&::libusb_exit) exit = nullptr;
    decltype(&::libusb_has_capability) has_capability = nullptr;
    decltype(&::libusb_handle_events_timeout_completed) handle_events_timeout_completed = nullptr;
    decltype(&::libusb_get_pollfds) get_pollfds = nullptr;
    decltype(&::libusb_free_pollfds) free_pollfds = nullptr;
    decltype(&::libusb_hotplug_register_callback) hotplug_register_callback = nullptr;
    decltype(&::libusb_hotplug_deregister_callback) hotplug_deregister_callback = nullptr;

    // Devices and their descriptors.
    decltype(&::libusb_ref_device) ref_device = nullptr;
    decltype(&::libusb_unref_device) unref_device = nullptr;
    decltype(&::libusb_get_device_descriptor) get_device_descriptor = nullptr;
    decltype(&::libusb_get_active_config_descriptor) get_active_config_descriptor = nullptr;
    decltype(&::libusb_free_config_descriptor) free_config_descriptor = nullptr;
    decltype(&::libusb_get_bus_number) get_bus_number = nullptr;
    decltype(&::libusb_get_port_numbers) get_port_numbers = nullptr;

    // Handles and interfaces.
    decltype(&::libusb_open) open = nullptr;
    decltype(&::libusb_close) close = nullptr;
    decltype(&::libusb_kernel_driver_active) kernel_driver_active = nullptr;
    decltype(&::libusb_detach_kernel_driver) detach_kernel_driver = nullptr;
    decltype(&::libusb_attach_kernel_driver) attach_kernel_driver = nullptr;
    decltype(&::libusb_claim_interface) claim_interface = nullptr;
    decltype(&::libusb_release_interface) release_interface = nullptr;
    decltype(&::libusb_set_interface_alt_setting) set_interface_alt_setting = nullptr;
    decltype(&::libusb_clear_halt) clear_halt = nullptr;

    // Transfers.
    decltype(&::libusb_control_transfer) control_transfer = nullptr;
    decltype(&::libusb_alloc_transfer) alloc_transfer = nullptr;
    decltype(&::libusb_submit_transfer) submit_transfer = nullptr;
    decltype(&::libusb_cancel_transfer) cancel_transfer = nullptr;
    decltype(&::libusb_free_transfer) free_transfer = nullptr;
};

} // namespace pravon
