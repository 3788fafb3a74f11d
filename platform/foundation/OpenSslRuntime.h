// The system's cryptography library (OpenSSL's libcrypto) started without its exit handler.
//
// By default the library frees its state from an exit handler, including what it keeps for each
// thread. A worker thread (a thread pool's) that has used the library and ends while the program
// exits frees its own part at the same time, from the thread's end: the same memory is freed
// twice and the program crashes on its way out. Started with keepStateThroughExit() before
// anything else starts it, the library frees no state at exit; each thread's part is still freed
// when that thread ends, and the rest goes with the process.
//
// Every loader of a library that uses libcrypto (the HTTP client, the TLS pinning, the signature
// check, the archive reader) calls keepStateThroughExit() first; only the first start of the
// library decides, later ones change nothing.
//
// Threads: any thread; the first call does the work, later calls return at once. A system
// without libcrypto makes it do nothing (its loaders then report the missing library).
#pragma once

namespace pravon {

class OpenSslRuntime {
public:
    static void keepStateThroughExit();
};

} // namespace pravon
