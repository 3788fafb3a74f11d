// The device-management kit's log entry. It reaches the application's logger through the
// registry of named classes, under the name "com_qz_SharedLogger", and logs nothing when no
// such class is registered. Levels follow the syslog numbering (the kit logs at 3, 4, 6 and 7);
// messages begin with the component in square brackets and " - ".
//
// Threads: any thread. The logger class is looked up on the first call and remembered (found
// or not); two first calls at the same moment only repeat the look-up.
#pragma once

#include "devicekit/runloop/VKFormat.h"

#include <QString>
#include <memory>

namespace pravon {

// What a logger class registered as "com_qz_SharedLogger" offers: its class method
// +logWithLevel:format:arguments:, with the message already formatted.
class IVKLoggerClass {
public:
    virtual ~IVKLoggerClass() = default;
    virtual void logWithLevel(unsigned level, const QString &message) = 0;
};

namespace detail {
// The remembered logger class (looked up on the first call).
std::shared_ptr<IVKLoggerClass> vkLoggerClass();
// Forgets the remembered result, so the next call looks again (tests).
void vkForgetLoggerClass();
} // namespace detail

inline const QString VKLoggerClassName = QStringLiteral("com_qz_SharedLogger");

// Formats the message (printf-style with %@, see VKFormat.h) only when a logger exists.
template <typename... Args>
void VKLog(int level, const char *format, const Args &...args) {
    if (const std::shared_ptr<IVKLoggerClass> logger = detail::vkLoggerClass())
        logger->logWithLevel(static_cast<unsigned>(level), VKFormat(format, args...));
}

} // namespace pravon
