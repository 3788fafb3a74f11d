// The one lock of the process under which the program's print-server library sequences run: the
// creation and removal of queues as an administrator and the library's queue listing take it, so
// that one sequence runs at a time. Any thread; created on first use.
#pragma once

#include <mutex>

namespace pravon::NSLock_TVKCUPSSharedLock {

std::mutex &com_qz_tarvik_sharedCUPSLock();

} // namespace pravon::NSLock_TVKCUPSSharedLock
