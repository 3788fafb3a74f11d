// A request whose path is computed from the results of other requests through a path
// expression: "Name{'method:', 'argument'}" calls the method (found by name on the result of the
// dependency "Name"; an empty name means the first dependency) with string arguments and uses
// its string answer as the path; an expression without braces is the path itself, trimmed.
// Without a result class its result is a VKXMLDocument. Immutable; any thread.
#pragma once

#include "devicekit/vesk/VKVeskBaseOperationDescriptor.h"

#include <QRegularExpression>

namespace pravon {

class VKVeskDependentOperationDescriptor : public VKVeskBaseOperationDescriptor {
public:
    VKVeskDependentOperationDescriptor(const QString &operationName, QStringList dependencies, QString pathExpression,
                                       const VKClass *resultClass, bool cacheSupported, Seconds connectionTimeout,
                                       quint64 maxRetriesCount, Seconds timeoutBetweenRetries);

    // "^(.*)\{(.+)\}$", case-insensitive, made once.
    static const QRegularExpression &regularExpressionToEvaluatePath();

    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;
    QStringList operationDependencies() const override { return dependencies_; }
    const QString &pathExpression() const { return pathExpression_; }

private:
    const QStringList dependencies_;
    const QString pathExpression_;
};

} // namespace pravon
