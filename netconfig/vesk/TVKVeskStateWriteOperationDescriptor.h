// The common rule of the writes that set one state (Bonjour, direct printing, automatic wireless
// connection): read the capabilities and the configuration; when the configuration holds the
// wanted state already, send nothing; otherwise send the configuration's change ticket. Any
// failure on the way is the kit's code 2. Subclasses name the requests, the path and the ticket.
// Immutable; the session's queue calls it.
#pragma once

#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskBaseOperationDescriptor.h"
#include "devicekit/xml/VKXMLDocument.h"

namespace pravon {

class TVKVeskStateWriteOperationDescriptor : public VKVeskBaseOperationDescriptor,
                                             public IVKPutDataVeskOperationDescriptor {
public:
    TVKVeskStateWriteOperationDescriptor(const QString &operationName, QString capabilitiesRequest,
                                         QString configurationRequest);

    Result<std::optional<VKVeskBody>> dataToPutForOperation(VKVeskAccessOperation &operation) override;

protected:
    // What the subclass decides from the two documents.
    struct Decision {
        bool allowed = false;    // the capabilities allow the wanted state
        bool alreadySet = false; // the configuration holds it
        VKXMLDocumentPtr ticket; // the change ticket (null when none can be made)
    };
    virtual Decision decide(const VKObjectPtr &capabilities, const VKObjectPtr &configuration) const = 0;

private:
    const QString capabilitiesRequest_;
    const QString configurationRequest_;
};

} // namespace pravon
