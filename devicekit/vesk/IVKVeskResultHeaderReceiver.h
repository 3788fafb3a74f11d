// The optional setHeader: of a Vesk result object: receives the response header fields of the
// answer it was made from (the access operation hands them over right after making the result).
// Thread: that of the access operation.
#pragma once

#include "devicekit/http/VKHTTPHeaderFields.h"

namespace pravon {

class IVKVeskResultHeaderReceiver {
public:
    virtual ~IVKVeskResultHeaderReceiver() = default;
    virtual void setHeader(const VKHTTPHeaderFields &header) = 0;
};

} // namespace pravon
