/*
 * Works out a request's path when it is asked for, not when the descriptor is made. The expression
 * is split into a dependency name and a quoted call, VKVeskDependency supplies that dependency's
 * result, and the string answered by the call becomes the path. Nothing here waits, so the
 * dependencies must have finished first.
 */
#include "devicekit/vesk/VKVeskDependentOperationDescriptor.h"

#include "devicekit/vesk/VKVeskDependency.h"
#include "devicekit/vesk/VKVeskError.h"
#include "devicekit/xml/VKXMLDocument.h"

namespace pravon {

VKVeskDependentOperationDescriptor::VKVeskDependentOperationDescriptor(
    const QString &operationName, QStringList dependencies, QString pathExpression, const VKClass *resultClass,
    bool cacheSupported, Seconds connectionTimeout, quint64 maxRetriesCount, Seconds timeoutBetweenRetries)
    : VKVeskBaseOperationDescriptor(operationName, resultClass ? resultClass : &VKXMLDocument::staticClass(),
                                    cacheSupported, connectionTimeout, maxRetriesCount, timeoutBetweenRetries),
      dependencies_(std::move(dependencies)), pathExpression_(std::move(pathExpression)) {}

const QRegularExpression &VKVeskDependentOperationDescriptor::regularExpressionToEvaluatePath() {
    static const QRegularExpression expression(QStringLiteral("^(.*)\\{(.+)\\}$"),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

Result<QString> VKVeskDependentOperationDescriptor::URLPathForOperation(VKVeskAccessOperation &operation) const {
    const auto match = regularExpressionToEvaluatePath().match(pathExpression_);
    if (!match.hasMatch())
        return pathExpression_.trimmed();
    const QString dependencyName = match.captured(1).trimmed();
    // The call: a method name in single quotes, then its arguments, each a quoted string.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QStringList parts;
    // Only the quoted pieces count; commas and spaces between them are ignored. With
    // "Info{'pathFor:', 'main'}" the dependency is Info, the method is pathFor: and parts is left
    // with main.
    for (auto it = quoted.globalMatch(match.captured(2)); it.hasNext();)
        parts << it.next().captured(1);
    if (parts.isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    const QString method = parts.takeFirst();

    auto dependencyResult = VKVeskDependency::resultForDependency(dependencyName, operation);
    if (!dependencyResult)
        return dependencyResult.error();
    // The dependency ended with neither result nor error: the answer is a null path, not an error.
    if (!dependencyResult.value())
        return QString();
    const auto answer = dependencyResult.value()->invoke(method, parts);
    // The answer is not converted: a number, for instance, is refused with code 2 just like a
    // failed call.
    if (!answer || answer->typeId() != QMetaType::QString)
        return VKVeskError::make(VKVeskError::BadRequest);
    return answer->toString();
}

} // namespace pravon
