// Set-up of the Bonjour service classes: fills the catalog with the six service classes and
// registers them and the service snapshots for keyed-archive decoding. Called once at start-up
// (and by tests) before anything browses or decodes; repeated calls do nothing more.
// Any thread.
#pragma once

namespace pravon::TVKBonjourServices {

void registerClasses();

} // namespace pravon::TVKBonjourServices
