// The functions of the print server's client library (libcups) that the print backends call,
// looked up when a backend first needs them rather than linked at program start: the library
// brings thirty-odd libraries of its own (TLS, Kerberos) that the first window never uses.
//
// Threads: load() may be called from any thread; the table is filled once and never changes.
// Owns the table, which lives as long as the program (the library is never closed).
#pragma once

#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <memory>

#include <cups/cups.h>
#include <cups/ppd.h>

namespace pravon {

struct CupsHttpCloser;

// One pointer per library function, named and typed as the library declares it.
struct CupsLibrary {
    // Debian 12's soname of the library (package libcups2).
    static constexpr const char *kSoname = "libcups.so.2";

    // The table, or the loader's error when the library or one of its functions is missing.
    static const Result<const CupsLibrary *> &load();

    // A new connection to the print server at host:port (encrypted when the server asks) whose
    // requests give up at the first time-out, so that a stalled server does not hold the caller;
    // null when it cannot be made. Closed when released.
    std::unique_ptr<http_t, CupsHttpCloser> connect(const QString &host, int port, Seconds timeout) const;

    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::httpAssembleURIf) httpAssembleURIf = nullptr;

    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippDelete) ippDelete = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::ippAddStrings) ippAddStrings = nullptr;
    decltype(&::ippAddInteger) ippAddInteger = nullptr;
    decltype(&::ippAddBoolean) ippAddBoolean = nullptr;
    decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
    decltype(&::ippFirstAttribute) ippFirstAttribute = nullptr;
    decltype(&::ippNextAttribute) ippNextAttribute = nullptr;
    decltype(&::ippGetName) ippGetName = nullptr;
    decltype(&::ippGetGroupTag) ippGetGroupTag = nullptr;
    decltype(&::ippGetString) ippGetString = nullptr;
    decltype(&::ippGetInteger) ippGetInteger = nullptr;

    decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
    decltype(&::cupsDoFileRequest) cupsDoFileRequest = nullptr;
    decltype(&::cupsDoAuthentication) cupsDoAuthentication = nullptr;
    decltype(&::cupsLastError) cupsLastError = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsSetUser) cupsSetUser = nullptr;
    decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2 = nullptr;
    decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsCopyDestInfo) cupsCopyDestInfo = nullptr;
    decltype(&::cupsFreeDestInfo) cupsFreeDestInfo = nullptr;
    decltype(&::cupsGetDestMediaCount) cupsGetDestMediaCount = nullptr;
    decltype(&::cupsGetDestMediaByIndex) cupsGetDestMediaByIndex = nullptr;
    decltype(&::cupsLocalizeDestMedia) cupsLocalizeDestMedia = nullptr;
    decltype(&::cupsDoIORequest) cupsDoIORequest = nullptr;
};

// Closes a connection of the library when its pointer is released.
struct CupsHttpCloser {
    const CupsLibrary *cups = nullptr;
    void operator()(http_t *http) const { cups->httpClose(http); }
};
using CupsHttpPtr = std::unique_ptr<http_t, CupsHttpCloser>;

} // namespace pravon
