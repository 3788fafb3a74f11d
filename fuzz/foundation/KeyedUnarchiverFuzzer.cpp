// Keyed archives are read back from files the program does not control (the setup stage
// handed across a relaunch, IPP messages among them): any bytes must end in a value or an error,
// never a crash.
#include "ipp/IPPKeyedCoding.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

// A small coded class with a nested object, so the fuzzer reaches the factories.
class FuzzNode : public pravon::ICoding {
public:
    QString name;
    std::shared_ptr<FuzzNode> child;

    QString className() const override { return QStringLiteral("FuzzNode"); }
    void encodeWithCoder(pravon::KeyedArchiver &coder) const override {
        coder.encodeString(QStringLiteral("name"), name);
        if (child)
            coder.encodeObject(QStringLiteral("child"), std::static_pointer_cast<pravon::ICoding>(child));
    }
    static std::shared_ptr<FuzzNode> decode(pravon::KeyedUnarchiver &coder) {
        auto node = std::make_shared<FuzzNode>();
        node->name = coder.decodeString(QStringLiteral("name"));
        node->child = coder.decodeObjectOfClass<FuzzNode>(QStringLiteral("child"), {QStringLiteral("FuzzNode")});
        return node;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool registered = [] {
        pravon::CodingRegistry::registerClass<FuzzNode>(QStringLiteral("FuzzNode"));
        pravon::IPPKeyedCoding::registerClasses();
        return true;
    }();
    (void)registered;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)pravon::KeyedUnarchiver::unarchivedObject(bytes, {QStringLiteral("FuzzNode")});
    // An IPP message read back from an archive must be writable in the binary form and read
    // back from it.
    if (auto message = pravon::IPPKeyedCoding::unarchivedMessage(bytes)) {
        const QByteArray wire = message.value()->dataRepresentation();
        if (!pravon::IPPMessage::fromData(wire))
            __builtin_trap();
    }
    return 0;
}
