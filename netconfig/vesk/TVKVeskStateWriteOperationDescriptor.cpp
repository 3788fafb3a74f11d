/*
 * Builds the body of a write from the results of two earlier requests and leaves the judgement to
 * the subclass's decide(). The outcome is an error, a success without a body, or a success with
 * the ticket's XML.
 */
#include "netconfig/vesk/TVKVeskStateWriteOperationDescriptor.h"

#include "devicekit/vesk/VKVeskDependency.h"
#include "devicekit/vesk/VKVeskError.h"

namespace pravon {

TVKVeskStateWriteOperationDescriptor::TVKVeskStateWriteOperationDescriptor(const QString &operationName,
                                                                           QString capabilitiesRequest,
                                                                           QString configurationRequest)
    : VKVeskBaseOperationDescriptor(operationName, nullptr, false, 20s, 1, 0s),
      capabilitiesRequest_(std::move(capabilitiesRequest)),
      configurationRequest_(std::move(configurationRequest)) {}

Result<std::optional<VKVeskBody>>
TVKVeskStateWriteOperationDescriptor::dataToPutForOperation(VKVeskAccessOperation &operation) {
    // Each result can fail in two ways, as an error or as a success holding a null object. Both
    // are sorted out before decide(), which can therefore rely on non-null arguments.
    const auto capabilities = VKVeskDependency::resultForDependency(capabilitiesRequest_, operation);
    const auto configuration = VKVeskDependency::resultForDependency(configurationRequest_, operation);
    // A dependency's own error becomes code 2 here.
    if (!capabilities || !configuration || !capabilities.value() || !configuration.value())
        return VKVeskError::make(VKVeskError::BadRequest);
    const Decision decision = decide(capabilities.value(), configuration.value());
    // Tested before alreadySet, so a state the capabilities refuse fails even when the
    // configuration already holds it.
    if (!decision.allowed)
        return VKVeskError::make(VKVeskError::BadRequest);
    // The ticket is not looked at on this path, so decide() may leave it null.
    if (decision.alreadySet)
        return std::optional<VKVeskBody>();
    const QByteArray data = decision.ticket ? decision.ticket->XMLData() : QByteArray();
    if (data.isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    return std::optional<VKVeskBody>(VKVeskBody(data));
}

} // namespace pravon
