// The evolution-data-server client library's functions that the task store calls (source
// registry, calendar client, iCalendar components), with the GLib and GObject functions beside
// them, looked up when first needed rather than linked: the client library and the dozen
// libraries it brings are loaded only when the reminders first ask for the task store. The
// iCalendar and GLib functions are found through the same library handle (a handle's look-up
// searches the libraries it depends on), so all of them come from the copies it uses.
//
// Threads: load() is safe from any thread (the table is filled once); the functions keep their
// libraries' own rules. Owns nothing: the libraries stay loaded for the life of the process.
#pragma once

#include "platform/foundation/Error.h"

#undef signals
#include <libecal/libecal.h>

namespace pravon {

struct EdsTaskLibrary {
    // The table, or why a library or one of its functions is missing; the same answer for the
    // life of the process.
    static const Result<const EdsTaskLibrary *> &load();

    // The source registry and its sources.
    decltype(&::e_source_registry_new_sync) source_registry_new_sync = nullptr;
    decltype(&::e_source_registry_ref_default_task_list) source_registry_ref_default_task_list = nullptr;
    decltype(&::e_source_registry_list_enabled) source_registry_list_enabled = nullptr;
    decltype(&::e_source_registry_ref_source) source_registry_ref_source = nullptr;
    decltype(&::e_source_get_uid) source_get_uid = nullptr;
    decltype(&::e_source_get_display_name) source_get_display_name = nullptr;
    decltype(&::e_source_get_enabled) source_get_enabled = nullptr;
    decltype(&::e_source_has_extension) source_has_extension = nullptr;

    // The calendar client.
    decltype(&::e_cal_client_connect_sync) cal_client_connect_sync = nullptr;
    decltype(&::e_cal_client_create_object_sync) cal_client_create_object_sync = nullptr;
    decltype(&::e_cal_client_remove_object_sync) cal_client_remove_object_sync = nullptr;
    decltype(&::e_cal_client_get_object_sync) cal_client_get_object_sync = nullptr;
    decltype(&::e_cal_client_get_object_list_sync) cal_client_get_object_list_sync = nullptr;
    decltype(&::e_cal_client_error_quark) cal_client_error_quark = nullptr;

    // iCalendar components.
    decltype(&::i_cal_component_new_from_string) component_new_from_string = nullptr;
    decltype(&::i_cal_component_isa) component_isa = nullptr;
    decltype(&::i_cal_component_get_uid) component_get_uid = nullptr;
    decltype(&::i_cal_component_get_summary) component_get_summary = nullptr;
    decltype(&::i_cal_component_get_description) component_get_description = nullptr;
    decltype(&::i_cal_component_get_first_component) component_get_first_component = nullptr;
    decltype(&::i_cal_component_get_next_component) component_get_next_component = nullptr;
    decltype(&::i_cal_component_get_first_property) component_get_first_property = nullptr;
    decltype(&::i_cal_component_get_next_property) component_get_next_property = nullptr;
    decltype(&::i_cal_property_get_x_name) property_get_x_name = nullptr;
    decltype(&::i_cal_property_get_x) property_get_x = nullptr;
    decltype(&::i_cal_property_get_trigger) property_get_trigger = nullptr;
    decltype(&::i_cal_trigger_get_time) trigger_get_time = nullptr;
    decltype(&::i_cal_time_is_null_time) time_is_null_time = nullptr;
    decltype(&::i_cal_time_as_timet_with_zone) time_as_timet_with_zone = nullptr;
    decltype(&::i_cal_timezone_get_utc_timezone) timezone_get_utc_timezone = nullptr;

    // GObject and GLib.
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_error_free) error_free = nullptr;
    decltype(&::g_free) free = nullptr;
    decltype(&::g_list_free_full) list_free_full = nullptr;
    decltype(&::g_slist_free_full) slist_free_full = nullptr;
};

} // namespace pravon
