// Names of error codes, for logs ("NSPOSIXErrorDomain 111 (ECONNREFUSED)"). A domain's names are
// registered next to its codes (an inline variable in the header that declares them, set from
// add()), so that every program that can make such an error can also name it; POSIX codes are
// named by the C library. Any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <initializer_list>
#include <utility>

namespace pravon {

class ErrorCodeNames {
public:
    // Adds names for codes of a domain (to those it has); answers true, for use as an initialiser.
    static bool add(const QString &domain, std::initializer_list<std::pair<int, const char *>> names);
    // The code's name; empty when the domain or the code is not known.
    static QString name(const QString &domain, int code);
};

// The code as logs show it: the number, and its name where the domain's names are known
// ("111 (ECONNREFUSED)", "8 (ConnectionRefused)"; "42" when unknown).
QString errorCodeText(const Error &error);

} // namespace pravon
