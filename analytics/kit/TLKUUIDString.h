// The kit's UUID text: a fresh random UUID as 36 characters, upper-case hexadecimal digits in
// groups of 8, 4, 4, 4 and 12 joined by hyphens. Any thread.
#pragma once

#include <QString>

namespace pravon::TLKUUIDString {

// A null string when no UUID can be made.
QString com_qz_tlk_UUIDString();

} // namespace pravon::TLKUUIDString
