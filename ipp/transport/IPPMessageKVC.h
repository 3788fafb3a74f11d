// String-keyed lookups on IPP messages with three operators: "@all" (every attribute of a
// name), "@default" (the attributes named "<name>-default") and "@supported" ("<name>-supported"),
// through small forwarder objects, so that key paths such as "@supported.media" work. A plain key
// names the first attribute of that name; a key that matches nothing is the undefined-key error
// (std::out_of_range). Forwarders keep their message alive. One thread at a time.
#pragma once

#include "ipp/IPPMessage.h"

#include <memory>
#include <variant>
#include <vector>

namespace pravon {

class IPPMessageKVCForwarder {
public:
    using MessageRef = std::shared_ptr<const IPPMessage>;

    explicit IPPMessageKVCForwarder(MessageRef object) : object_(std::move(object)) {}
    virtual ~IPPMessageKVCForwarder() = default;
    static std::shared_ptr<IPPMessageKVCForwarder> forwarderWithObject(MessageRef object) {
        return std::make_shared<IPPMessageKVCForwarder>(std::move(object));
    }

    const MessageRef &object() const { return object_; }
    // The message's attributes for the forwarded key; an empty list when nothing matches.
    std::vector<const IPPAttribute *> valueForKey(const QString &key) const;
    virtual QString description() const { return object_->description(); }

protected:
    // What the key becomes: the key itself here.
    virtual QString forwardedKey(const QString &key) const { return key; }

    MessageRef object_;
};

class IPPMessageKVCOperatorAllForwarder final : public IPPMessageKVCForwarder {
public:
    using IPPMessageKVCForwarder::IPPMessageKVCForwarder;
};

class IPPMessageKVCOperatorDefaultForwarder final : public IPPMessageKVCForwarder {
public:
    using IPPMessageKVCForwarder::IPPMessageKVCForwarder;
    // The description of every attribute whose name contains "-default".
    QString description() const override;

protected:
    QString forwardedKey(const QString &key) const override { return key + QStringLiteral("-default"); }
};

class IPPMessageKVCOperatorSupportedForwarder final : public IPPMessageKVCForwarder {
public:
    using IPPMessageKVCForwarder::IPPMessageKVCForwarder;
    // The description of every attribute whose name contains "-supported".
    QString description() const override;

protected:
    QString forwardedKey(const QString &key) const override { return key + QStringLiteral("-supported"); }
};

namespace IPPMessageKVC {

// What a key answers: a forwarder (operator keys), one attribute (plain keys on a message) or a
// list of attributes (keys on a forwarder).
using Value = std::variant<std::shared_ptr<IPPMessageKVCForwarder>, const IPPAttribute *,
                           std::vector<const IPPAttribute *>>;

// Throws std::out_of_range for a plain key that matches no attribute.
Value valueForKey(const std::shared_ptr<const IPPMessage> &message, const QString &key);
// Keys separated by "."; only the first may be an operator, a forwarder answers the second.
Value valueForKeyPath(const std::shared_ptr<const IPPMessage> &message, const QString &keyPath);

} // namespace IPPMessageKVC

} // namespace pravon
