// The string values of IPP: octetString, the ASCII classes (keyword, uri, uriScheme, charset,
// naturalLanguage, mimeMediaType), text and name in the message's charset, and text and name
// with a language. Strings are kept as UTF-8 (an octetString as its raw bytes), so that a
// decoded value is written back byte for byte. "No string" (an ASCII field of count 0) is kept
// apart from the empty string. Immutable; any thread.
#pragma once

#include "ipp/IPPValue.h"

namespace pravon {

class IPPStringValue : public IPPValue {
public:
    // How the class writes its string: raw bytes, ASCII only, or in the message's charset.
    enum class Wire { Octet, ASCII, NaturalLanguage };

    IPPStringValue(std::string utf8, bool hasString, bool unencodable, int tag, Wire wire)
        : IPPValue(formOf(hasString, unencodable, wire), tag), bytes_(std::move(utf8)), hasString_(hasString),
          unencodable_(unencodable) {}

    bool hasString() const { return hasString_; }
    const std::string &bytes() const { return bytes_; }
    virtual Wire wire() const = 0;

    // The string; an invalid QVariant when there is none.
    QVariant objectValue() const override;
    QString stringValue() const override;
    // The string's leading decimal integer, 0 when none.
    qint64 intValue() const override;
    bool boolValue() const override { return intValue() != 0; }
    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override { return std::hash<std::string>()(bytes_); }
    QString description() const override { return describeObject(objectValue()); }
    void encodeField(IPPArchiver &archiver) const override;
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override {
        encodeEntry(archiver, name, tag(), wire());
    }

protected:
    // A string value written in a form of its own.
    IPPStringValue(std::string utf8, int tag, WireForm form)
        : IPPValue(form, tag), bytes_(std::move(utf8)), hasString_(true), unencodable_(false) {}
    // With no string, or not encodable, the field is empty whatever the charset.
    static WireForm formOf(bool hasString, bool unencodable, Wire wire) {
        if (!hasString || unencodable)
            return WireForm::Empty;
        return wire == Wire::NaturalLanguage ? WireForm::Text : WireForm::Bytes;
    }

    // The whole entry (tag, name, field) in one write, for a class whose tag and wire kind are
    // known without asking.
    void encodeEntry(IPPArchiver &archiver, std::string_view name, int tag, Wire wire) const;

    std::string bytes_;
    bool hasString_;
    // A factory-made ASCII value holding other characters is written as an empty field.
    bool unencodable_;
};

#define PRAVON_IPP_STRING_VALUE(Class, Tag, Syntax, WireKind)                                      \
    class Class final : public IPPStringValue {                                                    \
    public:                                                                                        \
        static constexpr int kTag = Tag;                                                           \
        explicit Class(std::string utf8, bool hasString = true, bool unencodable = false)          \
            : IPPStringValue(std::move(utf8), hasString, unencodable, Tag, Wire::WireKind) {}      \
        int tag() const override { return Tag; }                                                   \
        QString syntaxName() const override { return QStringLiteral(Syntax); }                     \
        Wire wire() const override { return Wire::WireKind; }                                      \
        void encodeWithName(IPPArchiver &archiver, std::string_view name) const override {         \
            encodeEntry(archiver, name, Tag, Wire::WireKind);                                      \
        }                                                                                          \
    };

PRAVON_IPP_STRING_VALUE(IPPOctetString, IPPTag::OctetString, "octetString", Octet)
PRAVON_IPP_STRING_VALUE(IPPKeyword, IPPTag::Keyword, "keyword", ASCII)
PRAVON_IPP_STRING_VALUE(IPPUriScheme, IPPTag::UriScheme, "uriScheme", ASCII)
PRAVON_IPP_STRING_VALUE(IPPCharset, IPPTag::Charset, "charset", ASCII)
PRAVON_IPP_STRING_VALUE(IPPNaturalLanguage, IPPTag::NaturalLanguage, "naturalLanguage", ASCII)
PRAVON_IPP_STRING_VALUE(IPPMimeMediaType, IPPTag::MimeMediaType, "mimeMediaType", ASCII)
PRAVON_IPP_STRING_VALUE(IPPText, IPPTag::TextWithoutLanguage, "textWithoutLanguage", NaturalLanguage)
PRAVON_IPP_STRING_VALUE(IPPName, IPPTag::NameWithoutLanguage, "nameWithoutLanguage", NaturalLanguage)

#undef PRAVON_IPP_STRING_VALUE

// A URI: kept as its text; the object value is the QUrl (none when the text is not a valid URL).
class IPPUri final : public IPPStringValue {
public:
    static constexpr int kTag = IPPTag::Uri;
    explicit IPPUri(std::string utf8, bool hasString = true, bool unencodable = false)
        : IPPStringValue(std::move(utf8), hasString, unencodable, kTag, Wire::ASCII) {}
    int tag() const override { return kTag; }
    QString syntaxName() const override { return QStringLiteral("uri"); }
    Wire wire() const override { return Wire::ASCII; }
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override {
        encodeEntry(archiver, name, kTag, Wire::ASCII);
    }
    QVariant objectValue() const override;
    qint64 intValue() const override { return -1; }
    bool boolValue() const override { return false; }
    QUrl url() const;
};

// textWithLanguage and nameWithLanguage: a string and its natural language.
class IPPStringValueWithLanguage : public IPPStringValue {
public:
    // Written through encodeWithName: the field holds two counted parts.
    IPPStringValueWithLanguage(std::string utf8, std::string language, int tag)
        : IPPStringValue(std::move(utf8), tag, WireForm::Virtual), language_(std::move(language)) {}
    QString language() const { return QString::fromUtf8(language_); }
    const std::string &languageBytes() const { return language_; }
    Wire wire() const override { return Wire::NaturalLanguage; }

    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override { return IPPStringValue::hash() ^ std::hash<std::string>()(language_); }
    // Total count, then the language (message charset) and the string (the language's charset).
    void encodeField(IPPArchiver &archiver) const override;
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override {
        IPPValue::encodeWithName(archiver, name);
    }
    template <typename T>
    static IPPValuePtr decode(std::string_view field, const IPPTextEncoding &naturalLanguage);
    // "en.iso-8859-1" names its charset after the dot; otherwise UTF-8.
    static IPPTextEncoding encodingFromLanguage(std::string_view language);

private:
    std::string language_;
};

class IPPTextWithLanguage final : public IPPStringValueWithLanguage {
public:
    static constexpr int kTag = IPPTag::TextWithLanguage;
    IPPTextWithLanguage(std::string utf8, std::string language)
        : IPPStringValueWithLanguage(std::move(utf8), std::move(language), kTag) {}
    int tag() const override { return kTag; }
    QString syntaxName() const override { return QStringLiteral("textWithLanguage"); }
};

class IPPNameWithLanguage final : public IPPStringValueWithLanguage {
public:
    static constexpr int kTag = IPPTag::NameWithLanguage;
    IPPNameWithLanguage(std::string utf8, std::string language)
        : IPPStringValueWithLanguage(std::move(utf8), std::move(language), kTag) {}
    int tag() const override { return kTag; }
    QString syntaxName() const override { return QStringLiteral("nameWithLanguage"); }
};

} // namespace pravon
