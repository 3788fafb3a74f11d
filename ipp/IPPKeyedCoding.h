// The keyed-archive form of IPP messages, groups, attributes and values, on the platform's keyed
// archive (KeyedArchiver / KeyedUnarchiver). Each IPP object is archived as a coded object named
// after its class ("IPPMessage", "IPPPrinterGroup", "IPPAttribute", "IPPKeyword", ...):
//   message: "tag" and "request-id" (integers), "groups" (list of groups; absent reads as empty);
//   group: "attributes" (list of attributes; absent reads as empty), its kind by its class name;
//   attribute: "name" and "value";
//   values: the wrapped object under "value" (absent for "no string"; an octetString as bytes,
//   a uri as a URL, or as text when it is not a valid URL; an array as a list of values; a
//   collection as a list of [name bytes, value] pairs in its own order, and read also as the
//   map from member name to value of earlier archives), with "language" beside it for text and name
//   with a language; a range as "range-location" and "range-length", a resolution as
//   "res-horizontal", "res-vertical" and "unitsAreInches"; an opaque value (a tag without a type,
//   "IPPOpaqueValue") as "tag" and its field's bytes under "value". The out-of-band values and
//   the root value have no fields.
//
// Archives are outside input: besides the archive's own limits, decoding refuses an object of an
// IPP class where another kind is expected, an array that is empty or holds an array, a string
// or name longer than a counted field of the binary form, and a range or resolution outside 32
// bits, so that everything read back can be written in the binary form again. Requests and
// responses are archived as plain messages (tag, request id, groups).
// Any thread; registerClasses() once before decoding (it is idempotent).
#pragma once

#include "ipp/IPPMessage.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QByteArray>
#include <optional>

namespace pravon {

class IPPKeyedCoding {
public:
    static inline const QString MessageClassName = QStringLiteral("IPPMessage");
    static inline const QString AttributeClassName = QStringLiteral("IPPAttribute");

    // Registers every IPP class with CodingRegistry (once; any thread).
    static void registerClasses();

    // The class names to allow when decoding a message, a group or a value of any kind.
    static const KeyedUnarchiver::ClassSet &messageClasses();
    static const KeyedUnarchiver::ClassSet &groupClasses();
    static const KeyedUnarchiver::ClassSet &valueClasses();
    // The archived class name of a value ("IPPValue" for the root, "IPPArray" for an array,
    // "IPPOpaqueValue" for a value of a tag without a type).
    static QString classNameForValue(const IPPValue &value);
    // The archived class name of a group kind ("IPPAttributeGroup" for the unsupported group).
    static QString classNameForGroupTag(int tag);

    // Coded objects for embedding in other archived objects (a null object gives a null one).
    static CodingObject codingObject(const IPPMessagePtr &message);
    static CodingObject codingObject(const IPPAttributeGroupPtr &group);
    static CodingObject codingObject(const IPPAttribute &attribute);
    static CodingObject codingObject(const IPPValuePtr &value);
    // What a decoded value holds; null / nullopt when it holds something else.
    static IPPMessagePtr message(const QVariant &decoded);
    static IPPAttributeGroupPtr group(const QVariant &decoded);
    static std::optional<IPPAttribute> attribute(const QVariant &decoded);
    static IPPValuePtr value(const QVariant &decoded);

    // A message as the root of an archive, and back.
    static Result<QByteArray> archivedData(const IPPMessagePtr &message);
    static Result<IPPMessagePtr> unarchivedMessage(const QByteArray &data);
};

} // namespace pravon
