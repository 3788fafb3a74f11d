// Printf-style formatting for log messages: the C conversions (%d %i %u %x %X %o %c %s %f %e
// %g %a %p %%, with flags, width, precision and length modifiers such as %ld, %lu, %02hhX,
// %.1f) plus %@, which writes the argument's string form. Arguments are converted by type:
// integers, floating-point numbers, texts (QString, QByteArray as UTF-8, C strings, std::string,
// QLatin1String), QUrl, QVariant, QStringList, optionals, pointers, and any object with a
// toString() or description() member. A missing argument writes nothing; an argument of the
// wrong kind is written by its string form. Stateless; any thread.
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace pravon {

// One argument, detached from its C++ type. from() chooses the kind at compile time and stores a
// number, a copied text or a bare address; the accessors convert that to what a conversion asks
// for. Descriptions are taken in from(), so the object itself is not needed later.
class VKFormatArgument {
public:
    enum class Kind { Signed, Unsigned, Floating, Text, Pointer };

    // The order of the branches matters: the first match wins, so special cases such as bool and C
    // strings must stand before the general integer and pointer branches.
    template <typename T>
    static VKFormatArgument from(const T &value) {
        using U = std::remove_cv_t<std::remove_reference_t<T>>;
        if constexpr (std::is_same_v<U, bool>) {
            return signedValue(value ? 1 : 0);
        } else if constexpr (std::is_enum_v<U>) {
            // Goes through from() again, so an enum is written as the number of its underlying
            // type.
            return from(static_cast<std::underlying_type_t<U>>(value));
        } else if constexpr (std::is_same_v<U, QChar>) {
            return text(QString(value));
        } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
            // A plain char is an integer too: 'A' writes A under %c but 65 under %@.
            return signedValue(static_cast<long long>(value));
        } else if constexpr (std::is_integral_v<U>) {
            return unsignedValue(static_cast<unsigned long long>(value));
        } else if constexpr (std::is_floating_point_v<U>) {
            return floatingValue(static_cast<double>(value));
        } else if constexpr (std::is_same_v<U, QString>) {
            return text(value);
        } else if constexpr (std::is_same_v<U, QByteArray> || std::is_same_v<U, std::string>) {
            return text(QString::fromUtf8(value.data(), qsizetype(value.size())));
        } else if constexpr (std::is_same_v<U, QLatin1String> || std::is_same_v<U, QStringView>) {
            return text(QString(value));
        } else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
            // String literals arrive here, because from() takes a reference and the array does not
            // decay to a pointer. Reading stops at the first NUL.
            return text(QString::fromUtf8(value));
        } else if constexpr (std::is_same_v<U, const char *> || std::is_same_v<U, char *>) {
            // Must come before the pointer branch, which would write the address instead of the
            // characters.
            return value ? text(QString::fromUtf8(value)) : text(QStringLiteral("(null)"));
        } else if constexpr (std::is_same_v<U, QUrl>) {
            return text(value.toString());
        } else if constexpr (std::is_same_v<U, QStringList>) {
            return text(QStringLiteral("(%1)").arg(value.join(QStringLiteral(", "))));
        } else if constexpr (std::is_same_v<U, QVariant>) {
            return text(value.toString());
        } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
            return text(QStringLiteral("(null)"));
        } else if constexpr (IsOptional<U>::value) {
            // The contained value goes through from() again, so an optional integer still works
            // with %d and its flags.
            return value ? from(*value) : text(QStringLiteral("(null)"));
        } else if constexpr (IsSharedPtr<U>::value) {
            return value ? fromObjectPointer(value.get()) : text(QStringLiteral("(null)"));
        } else if constexpr (std::is_pointer_v<U>) {
            return value ? fromObjectPointer(value) : text(QStringLiteral("(null)"));
        } else if constexpr (requires { QString(value.toString()); }) {
            // An object passed by value is asked for toString() first, but one passed by pointer
            // for description() first; a type with both can therefore print differently.
            return text(QString(value.toString()));
        } else if constexpr (requires { QString(value.description()); }) {
            return text(QString(value.description()));
        } else {
            // The condition depends on U, so it fails only when this branch is chosen for a type,
            // not whenever the template is parsed.
            static_assert(sizeof(U) == 0, "VKFormat: no string form for this argument type");
        }
    }

    Kind kind() const { return kind_; }
    long long signedInteger() const;
    unsigned long long unsignedInteger() const;
    double floating() const;
    QString string() const;
    // Null for every kind but Pointer.
    const void *pointer() const { return pointer_; }

private:
    // from() can use these traits although they are declared below it, since member function
    // bodies see the complete class.
    template <typename>
    struct IsOptional : std::false_type {};
    template <typename V>
    struct IsOptional<std::optional<V>> : std::true_type {};
    template <typename>
    struct IsSharedPtr : std::false_type {};
    template <typename V>
    struct IsSharedPtr<std::shared_ptr<V>> : std::true_type {};

    // The caller has already excluded null. A pointee with neither member, such as an int, is
    // stored by its address.
    template <typename P>
    static VKFormatArgument fromObjectPointer(const P *object) {
        if constexpr (requires { QString(object->description()); })
            return text(QString(object->description()));
        else if constexpr (requires { QString(object->toString()); })
            return text(QString(object->toString()));
        else
            return pointerValue(static_cast<const void *>(object));
    }

    static VKFormatArgument signedValue(long long v);
    static VKFormatArgument unsignedValue(unsigned long long v);
    static VKFormatArgument floatingValue(double v);
    static VKFormatArgument text(QString v);
    static VKFormatArgument pointerValue(const void *v);

    // Tells which of the value fields below is set; the others keep their defaults. A default-made
    // argument is an empty text.
    Kind kind_ = Kind::Text;
    long long signed_ = 0;
    unsigned long long unsigned_ = 0;
    double floating_ = 0;
    QString text_;
    const void *pointer_ = nullptr;
};

// Formats `format` (UTF-8) with the arguments.
QString VKFormatString(const QString &format, const std::vector<VKFormatArgument> &arguments);

template <typename... Args>
QString VKFormat(const QString &format, const Args &...args) {
    // Every argument is converted before the format is read, even one that no conversion uses, so
    // a costly description() is paid for in any case.
    return VKFormatString(format, std::vector<VKFormatArgument>{VKFormatArgument::from(args)...});
}
// A string literal as the format selects this overload, since decaying to a pointer ranks above a
// conversion to QString.
template <typename... Args>
QString VKFormat(const char *format, const Args &...args) {
    return VKFormatString(QString::fromUtf8(format), std::vector<VKFormatArgument>{VKFormatArgument::from(args)...});
}

} // namespace pravon
