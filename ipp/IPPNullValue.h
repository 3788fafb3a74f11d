// The out-of-band IPP values (unsupported, unknown, no-value, not-settable, delete-attribute,
// admin-define): no content, the null object as their object value, an empty value field on the
// wire. One shared instance each. Any thread.
#pragma once

#include "ipp/IPPValue.h"

namespace pravon {

class IPPNullValue : public IPPValue {
public:
    QVariant objectValue() const override { return QVariant::fromValue(nullptr); }

protected:
    explicit IPPNullValue(int tag) : IPPValue(WireForm::Empty, tag) {}

    // The tag, the name and an empty field.
    static void encodeEmptyEntry(IPPArchiver &archiver, std::string_view name, int tag);
};

#define PRAVON_IPP_NULL_VALUE(Class, Tag, Syntax)                                                  \
    class Class final : public IPPNullValue {                                                      \
    public:                                                                                        \
        static constexpr int kTag = Tag;                                                           \
        Class() : IPPNullValue(Tag) {}                                                             \
        int tag() const override { return Tag; }                                                   \
        QString syntaxName() const override { return QStringLiteral(Syntax); }                     \
        void encodeWithName(IPPArchiver &archiver, std::string_view name) const override {         \
            encodeEmptyEntry(archiver, name, Tag);                                                 \
        }                                                                                          \
    };

PRAVON_IPP_NULL_VALUE(IPPUnsupported, IPPTag::Unsupported, "unsupported")
PRAVON_IPP_NULL_VALUE(IPPUnknown, IPPTag::Unknown, "unknown")
PRAVON_IPP_NULL_VALUE(IPPNoValue, IPPTag::NoValue, "no-value")
PRAVON_IPP_NULL_VALUE(IPPNotSettable, IPPTag::NotSettable, "not-settable")
PRAVON_IPP_NULL_VALUE(IPPOutOfBoundsDeleteAttribute, IPPTag::DeleteAttribute, "delete-attribute")
PRAVON_IPP_NULL_VALUE(IPPAdminDefine, IPPTag::AdminDefine, "admin-define")

#undef PRAVON_IPP_NULL_VALUE

} // namespace pravon
