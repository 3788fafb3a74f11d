/*
 * Fills the table of function pointers through which the task store reaches the calendar client,
 * iCalendar and GLib functions. One library handle is opened by its soname, each pointer is looked
 * up by its exported name, and the outcome is reported once for the whole table. Callers take the
 * table from load() and must check the result before they call through a pointer.
 */
#include "platform/tasks/EdsTaskLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace pravon {

namespace {

// The soname of the calendar client library of the supported system (Debian 12); the headers we
// build against declare the same interface.
constexpr const char *CalendarClientSoname = "libecal-2.0.so.2";

} // namespace

// The lambda does the filling and returns the library's error; loadLibraryTable turns the two into
// the Result that callers share.
const Result<const EdsTaskLibrary *> &EdsTaskLibrary::load() {
    return loadLibraryTable<EdsTaskLibrary>([](EdsTaskLibrary &table) {
        SharedLibrary library(CalendarClientSoname);
        // Only this pairing ties a field to its symbol. The field's type comes from the header,
        // but the compiler does not check the string, so a name that belongs to another function
        // would be called with the wrong signature. A new field in the struct needs its line here,
        // or it stays null.
        library.resolve(table.source_registry_new_sync, "e_source_registry_new_sync");
        library.resolve(table.source_registry_ref_default_task_list,
                        "e_source_registry_ref_default_task_list");
        library.resolve(table.source_registry_list_enabled, "e_source_registry_list_enabled");
        library.resolve(table.source_registry_ref_source, "e_source_registry_ref_source");
        library.resolve(table.source_get_uid, "e_source_get_uid");
        library.resolve(table.source_get_display_name, "e_source_get_display_name");
        library.resolve(table.source_get_enabled, "e_source_get_enabled");
        library.resolve(table.source_has_extension, "e_source_has_extension");
        library.resolve(table.cal_client_connect_sync, "e_cal_client_connect_sync");
        library.resolve(table.cal_client_create_object_sync, "e_cal_client_create_object_sync");
        library.resolve(table.cal_client_remove_object_sync, "e_cal_client_remove_object_sync");
        library.resolve(table.cal_client_get_object_sync, "e_cal_client_get_object_sync");
        library.resolve(table.cal_client_get_object_list_sync, "e_cal_client_get_object_list_sync");
        library.resolve(table.cal_client_error_quark, "e_cal_client_error_quark");
        // The objects these iCalendar functions hand over are GObject wrappers, which is why the
        // store releases them with object_unref.
        library.resolve(table.component_new_from_string, "i_cal_component_new_from_string");
        library.resolve(table.component_isa, "i_cal_component_isa");
        library.resolve(table.component_get_uid, "i_cal_component_get_uid");
        library.resolve(table.component_get_summary, "i_cal_component_get_summary");
        library.resolve(table.component_get_description, "i_cal_component_get_description");
        library.resolve(table.component_get_first_component, "i_cal_component_get_first_component");
        library.resolve(table.component_get_next_component, "i_cal_component_get_next_component");
        library.resolve(table.component_get_first_property, "i_cal_component_get_first_property");
        library.resolve(table.component_get_next_property, "i_cal_component_get_next_property");
        library.resolve(table.property_get_x_name, "i_cal_property_get_x_name");
        library.resolve(table.property_get_x, "i_cal_property_get_x");
        library.resolve(table.property_get_trigger, "i_cal_property_get_trigger");
        library.resolve(table.trigger_get_time, "i_cal_trigger_get_time");
        library.resolve(table.time_is_null_time, "i_cal_time_is_null_time");
        library.resolve(table.time_as_timet_with_zone, "i_cal_time_as_timet_with_zone");
        library.resolve(table.timezone_get_utc_timezone, "i_cal_timezone_get_utc_timezone");
        // The release functions for what the calls above return: objects, errors, strings and the
        // two kinds of list. The store also passes object_unref to the list functions as the
        // release of the elements.
        library.resolve(table.object_unref, "g_object_unref");
        library.resolve(table.error_free, "g_error_free");
        library.resolve(table.free, "g_free");
        library.resolve(table.list_free_full, "g_list_free_full");
        library.resolve(table.slist_free_full, "g_slist_free_full");
        // Asked once after the last look-up, since no single look-up is checked above.
        return library.error();
    });
}

} // namespace pravon
