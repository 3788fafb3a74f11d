// Run-time classes of the device-management kit: a named class with its superclass, the
// constructors it offers (a wrapper of a libxml2 node, a result made from a response body) and
// the methods that may be called by name (the path expressions of Vesk requests name a method of
// a result object and pass it string arguments). Classes enter the kit's registry of named
// classes (VKClassRegistry) when first used, so that a class can also be found by its name.
//
// Thread: a class is built once (thread-safe static initialisation) and is immutable afterwards.
// Owns: the constructors and method table of the class.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace pravon {

class VKObject;
class VKXMLNode;

class VKClass {
public:
    // A method callable by name: receives the object (of this class or a subclass) and the
    // string arguments, answers any value (an invalid QVariant means "no answer").
    using Method = std::function<QVariant(VKObject &self, const QStringList &arguments)>;
    // Makes an empty wrapper object of this class (initialised by the caller with its node).
    using NodeFactory = std::function<std::shared_ptr<VKXMLNode>()>;
    // The result-class constructor: makes a result object of the receiving class from a body.
    using ResultFactory =
        std::function<Result<std::shared_ptr<VKObject>>(const VKClass &receiver, const QByteArray &data)>;
    // Element hook of document classes: the class for an element of the given qualified name, or
    // nullptr to defer to the superclass.
    using ReplacementHook = std::function<const VKClass *(const QString &qualifiedName)>;

    // The namespace under which the kit's classes are also known by name.
    static inline const QString KitNamespace = QStringLiteral("com.qz.VeskKit.Tarvik.");

    VKClass(QString name, const VKClass *superclass);
    VKClass(const VKClass &) = delete;
    VKClass &operator=(const VKClass &) = delete;

    const QString &name() const { return name_; }
    const VKClass *superclass() const { return superclass_; }
    bool isSubclassOf(const VKClass &other) const;

    // Adopts IVKVeskOperationClassResult: this class or a superclass has a result constructor.
    bool adoptsResultProtocol() const;
    // The result constructor of IVKVeskOperationClassResult, run for this class as the receiver.
    // A class that does not adopt the protocol answers an error of domain "VKClass", code 1.
    Result<std::shared_ptr<VKObject>> documentWithData(const QByteArray &data) const;

    // The element hook: this class's answer, else its superclass's; nullptr when none answers.
    const VKClass *replacementClassForNodeName(const QString &qualifiedName) const;

    // A new, uninitialised wrapper of exactly this class; nullptr when it makes no wrappers.
    std::shared_ptr<VKXMLNode> makeNode() const;
    bool makesNodes() const { return static_cast<bool>(nodeFactory_); }

    // The method registered under the selector here or in a superclass, or nullptr.
    const Method *methodNamed(const QString &selector) const;

    // Building (done once, while the class is made).
    VKClass &setNodeFactory(NodeFactory factory);
    VKClass &setResultFactory(ResultFactory factory);
    VKClass &setReplacementHook(ReplacementHook hook);
    VKClass &addMethod(const QString &selector, Method method);

    // Convenience: a method of T without argument or with one string argument answering a
    // string; a null string answers "no answer".
    template <class T>
    VKClass &addMethod(const QString &selector, QString (T::*method)() const);
    template <class T>
    VKClass &addMethod(const QString &selector, QString (T::*method)(const QString &) const);

    // The node factory of a wrapper class T (default-constructible subclass of VKXMLNode).
    template <class T>
    static NodeFactory nodeFactoryFor() {
        return [] { return std::shared_ptr<VKXMLNode>(std::make_shared<T>()); };
    }

    // The class registered under `name` (with or without KitNamespace in front), or nullptr.
    static const VKClass *classNamed(const QString &name);

    // Makes the class known by name (and by KitNamespace + name). A class accessor builds its
    // class once, as a function-local static, and answers it registered:
    //   static VKClass cls("Name", &Base::staticClass());
    //   static const VKClass &done = cls.setNodeFactory(...).addMethod(...).registered();
    const VKClass &registered() const;

private:
    QString name_;
    const VKClass *superclass_;
    NodeFactory nodeFactory_;
    ResultFactory resultFactory_;
    ReplacementHook replacementHook_;
    QHash<QString, Method> methods_;
};

template <class T>
VKClass &VKClass::addMethod(const QString &selector, QString (T::*method)() const) {
    return addMethod(selector, [method](VKObject &self, const QStringList &arguments) -> QVariant {
        auto *object = dynamic_cast<T *>(&self);
        if (!object || !arguments.isEmpty())
            return {};
        const QString answer = (object->*method)();
        return answer.isNull() ? QVariant() : QVariant(answer);
    });
}

template <class T>
VKClass &VKClass::addMethod(const QString &selector, QString (T::*method)(const QString &) const) {
    return addMethod(selector, [method](VKObject &self, const QStringList &arguments) -> QVariant {
        auto *object = dynamic_cast<T *>(&self);
        if (!object || arguments.size() != 1)
            return {};
        const QString answer = (object->*method)(arguments.first());
        return answer.isNull() ? QVariant() : QVariant(answer);
    });
}

} // namespace pravon
