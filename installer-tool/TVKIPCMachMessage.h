// One message that Pakrun received on its channel: the identifier, the payload (nullopt when
// the message carried none) and the process and user that sent it (as the kernel attached them
// to the message, SCM_CREDENTIALS; process 0 when it came without them).
// A plain value; any thread.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace pravon {

struct TVKIPCMachMessage {
    std::int32_t messageID = 0;
    std::optional<QByteArray> messageData;
    pid_t senderProcessID = 0;
    uid_t senderUserID = uid_t(-1);
};

} // namespace pravon
