// A Vesk write by POST: as the PUT descriptor, with the body for a POST.
// Thread: read by the access operation's thread.
#pragma once

#include "devicekit/vesk/IVKVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskBody.h"

namespace pravon {

class IVKPostDataVeskOperationDescriptor : public virtual IVKVeskOperationDescriptor {
public:
    virtual Result<std::optional<VKVeskBody>> dataToPostForOperation(VKVeskAccessOperation &operation) = 0;
};

} // namespace pravon
