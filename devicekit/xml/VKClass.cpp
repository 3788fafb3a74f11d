/*
 * Implements run-time classes as a chain of superclass pointers, and calls by name on top of them.
 * Most lookups start at the receiving class and climb until a class answers, so a subclass
 * overrides what it sets and inherits the rest; node factories are the exception. A class is
 * filled by chained setters and then entered in the registry, all during the static initialisation
 * of its accessor. VKObject::invoke goes through the virtual vkClass(), so the search begins at
 * the object's own class.
 */
#include "devicekit/xml/VKClass.h"

#include "devicekit/runloop/VKClassRegistry.h"
#include "devicekit/xml/VKObject.h"


namespace pravon {

VKClass::VKClass(QString name, const VKClass *superclass) : name_(std::move(name)), superclass_(superclass) {}

// Classes are compared by address, not by name, and the walk starts at this class, so a class
// counts as a subclass of itself.
bool VKClass::isSubclassOf(const VKClass &other) const {
    for (const VKClass *c = this; c; c = c->superclass_)
        if (c == &other)
            return true;
    return false;
}

bool VKClass::adoptsResultProtocol() const {
    for (const VKClass *c = this; c; c = c->superclass_)
        if (c->resultFactory_)
            return true;
    return false;
}

Result<std::shared_ptr<VKObject>> VKClass::documentWithData(const QByteArray &data) const {
    for (const VKClass *c = this; c; c = c->superclass_)
        if (c->resultFactory_)
            return c->resultFactory_(*this, data);
    return Error(QStringLiteral("VKClass"), 1,
                 {{Error::LocalizedDescriptionKey,
                   QStringLiteral("%1 does not make results from data").arg(name_)}});
}

const VKClass *VKClass::replacementClassForNodeName(const QString &qualifiedName) const {
    for (const VKClass *c = this; c; c = c->superclass_) {
        if (c->replacementHook_) {
            // A hook that returns nullptr does not end the search; the next superclass is asked.
            if (const VKClass *answer = c->replacementHook_(qualifiedName))
                return answer;
        }
    }
    return nullptr;
}

// Does not climb: a class without its own factory yields nullptr even if its superclass has one,
// because the inherited factory would make the superclass's type.
std::shared_ptr<VKXMLNode> VKClass::makeNode() const {
    return nodeFactory_ ? nodeFactory_() : nullptr;
}

const VKClass::Method *VKClass::methodNamed(const QString &selector) const {
    for (const VKClass *c = this; c; c = c->superclass_) {
        auto it = c->methods_.constFind(selector);
        // The pointer leads into the class's own table and stays valid only while that table is
        // not changed.
        if (it != c->methods_.constEnd())
            return &it.value();
    }
    return nullptr;
}

VKClass &VKClass::setNodeFactory(NodeFactory factory) {
    nodeFactory_ = std::move(factory);
    return *this;
}

VKClass &VKClass::setResultFactory(ResultFactory factory) {
    resultFactory_ = std::move(factory);
    return *this;
}

VKClass &VKClass::setReplacementHook(ReplacementHook hook) {
    replacementHook_ = std::move(hook);
    return *this;
}

VKClass &VKClass::addMethod(const QString &selector, Method method) {
    methods_.insert(selector, std::move(method));
    return *this;
}

const VKClass &VKClass::registered() const {
    // Classes are static objects: the registry holds them without owning them.
    VKClassRegistry::registerClass(name_, std::shared_ptr<const VKClass>(this, [](const VKClass *) {}));
    return *this;
}

const VKClass *VKClass::classNamed(const QString &name) {
    if (auto cls = VKClassRegistry::classNamed<const VKClass>(name))
        return cls.get();
    // Strips the prefix and looks again: KitNamespace + "VKObject" misses at first, then is found
    // as "VKObject".
    if (name.startsWith(KitNamespace))
        return classNamed(name.mid(KitNamespace.size()));
    return nullptr;
}

// VKObject

VKObject::~VKObject() = default;

const VKClass &VKObject::staticClass() {
    static VKClass cls(QStringLiteral("VKObject"), nullptr);
    static const VKClass &done = cls.registered();
    return done;
}

const VKClass &VKObject::vkClass() const {
    return staticClass();
}

std::optional<QVariant> VKObject::invoke(const QString &selector, const QStringList &arguments) {
    const VKClass::Method *method = vkClass().methodNamed(selector);
    // An unknown selector gives nullopt, whereas a method that ran without an answer gives an
    // invalid QVariant inside the optional.
    if (!method)
        return std::nullopt;
    return (*method)(*this, arguments);
}

} // namespace pravon
