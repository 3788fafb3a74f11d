// A Vesk write by PUT: the descriptor also answers the body, one data object or several
// candidate bodies tried in turn until the device accepts one.
// Thread: read by the access operation's thread.
#pragma once

#include "devicekit/vesk/IVKVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskBody.h"

namespace pravon {

class IVKPutDataVeskOperationDescriptor : public virtual IVKVeskOperationDescriptor {
public:
    // nullopt: nothing to send (no error); an error is the operation's.
    virtual Result<std::optional<VKVeskBody>> dataToPutForOperation(VKVeskAccessOperation &operation) = 0;
};

} // namespace pravon
