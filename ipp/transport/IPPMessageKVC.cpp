/*
 * Answers string keys on an IPP message. An operator key yields a forwarder bound to the message,
 * and the rest of a key path goes to that forwarder, which adds its suffix before looking the name
 * up. A plain key is looked up in the message itself.
 */
#include "ipp/transport/IPPMessageKVC.h"

#include <stdexcept>

namespace pravon {

namespace {
// The attribute name is folded but part is not, so part must be passed in folded form. It may
// match anywhere in the name, not just at the end.
QString describeContaining(const IPPMessage &message, const QString &part) {
    QStringList parts;
    for (const auto &group : message.groups())
        for (const IPPAttribute &a : group->attributes())
            if (IPPKeyMatch::fold(a.nameBytes()).find(part.toStdString()) != std::string::npos)
                parts << a.description();
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}
} // namespace

std::vector<const IPPAttribute *> IPPMessageKVCForwarder::valueForKey(const QString &key) const {
    return object_->attributesForKey(forwardedKey(key));
}

QString IPPMessageKVCOperatorDefaultForwarder::description() const {
    return describeContaining(*object_, QStringLiteral("-default"));
}

QString IPPMessageKVCOperatorSupportedForwarder::description() const {
    return describeContaining(*object_, QStringLiteral("-supported"));
}

namespace IPPMessageKVC {

Value valueForKey(const std::shared_ptr<const IPPMessage> &message, const QString &key) {
    if (key == QLatin1String("@all"))
        return std::shared_ptr<IPPMessageKVCForwarder>(
            std::make_shared<IPPMessageKVCOperatorAllForwarder>(message));
    if (key == QLatin1String("@default"))
        return std::shared_ptr<IPPMessageKVCForwarder>(
            std::make_shared<IPPMessageKVCOperatorDefaultForwarder>(message));
    if (key == QLatin1String("@supported"))
        return std::shared_ptr<IPPMessageKVCForwarder>(
            std::make_shared<IPPMessageKVCOperatorSupportedForwarder>(message));
    // The result is a bare pointer that does not keep the message alive; the caller has to.
    if (const IPPAttribute *a = message->attributeForKey(key))
        return a;
    throw std::out_of_range("valueForUndefinedKey: " + key.toStdString());
}

Value valueForKeyPath(const std::shared_ptr<const IPPMessage> &message, const QString &keyPath) {
    // Only the first dot splits: "@supported.media" has it at index 10, so the forwarder gets
    // "media" and looks up "media-supported". A later dot stays part of the name.
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    Value first = valueForKey(message, dot < 0 ? keyPath : keyPath.left(dot));
    if (dot < 0)
        return first;
    if (auto *forwarder = std::get_if<std::shared_ptr<IPPMessageKVCForwarder>>(&first))
        return (*forwarder)->valueForKey(keyPath.mid(dot + 1));
    throw std::out_of_range("valueForUndefinedKey: " + keyPath.toStdString());
}

} // namespace IPPMessageKVC

} // namespace pravon
