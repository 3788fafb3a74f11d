// The result-class protocol of Vesk requests. A request that needs its response body names a
// result class, a run-time class (VKClass) that makes the result object from the body; a class
// adopts the protocol when it (or a superclass) carries a result constructor, as VKXMLDocument
// and every document derived from it do. Result objects may in addition receive the response
// header fields (IVKVeskResultHeaderReceiver).
// Stateless; any thread.
#pragma once

#include "devicekit/xml/VKClass.h"
#include "devicekit/xml/VKObject.h"

namespace pravon {

class IVKVeskOperationClassResult {
public:
    static bool isAdoptedBy(const VKClass *cls) { return cls && cls->adoptsResultProtocol(); }
    // +documentWithData:error: of the class.
    static Result<VKObjectPtr> documentWithData(const VKClass &cls, const QByteArray &data) {
        return cls.documentWithData(data);
    }
};

} // namespace pravon
