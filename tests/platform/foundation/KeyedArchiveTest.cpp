/*
 * Checks that objects written by the keyed archiver come back equal and that the unarchiver
 * refuses damaged, oversized or disallowed input with a definite error code. An archive is a CBOR
 * map with the archiver's name, a version and the root value; objects inside carry their class
 * name and fields. On reading, the name is looked up in the registry and must also be in the set
 * of classes allowed at that place. Three small coding classes form a nested model, while
 * `RawObject`, `envelope` and `nestedArrays` produce input the model cannot. The classes have to
 * be registered before an archive with them is read.
 */
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QSize>

using namespace pravon;

namespace {

// The innermost class of the model, with a single field. In each of these classes
// `encodeWithCoder` and `decode` must use the same keys and matching types, as the key is the only
// link between them.
class TestService : public ICoding {
public:
    QString type;
    QString className() const override { return QStringLiteral("TestService"); }
    void encodeWithCoder(KeyedArchiver &coder) const override {
        coder.encodeString(QStringLiteral("type"), type);
    }
    // Decoders here do not check for errors themselves. A value of the wrong type makes the whole
    // unarchiving fail, so the half-filled object does not reach the caller.
    static std::shared_ptr<TestService> decode(KeyedUnarchiver &coder) {
        auto s = std::make_shared<TestService>();
        s->type = coder.decodeString(QStringLiteral("type"));
        return s;
    }
};

// Holds objects inside a list, the case in which the allowed classes apply to the elements of a
// container.
class TestGroup : public ICoding {
public:
    std::vector<std::shared_ptr<TestService>> services;
    QString className() const override { return QStringLiteral("TestGroup"); }
    void encodeWithCoder(KeyedArchiver &coder) const override {
        // A vector of shared pointers is not a value the coder can take, so each service is
        // wrapped as a variant and the list is written under one key.
        QVariantList list;
        for (const auto &s : services)
            list.append(codingVariant(s));
        coder.encodeObject(QStringLiteral("services"), list);
    }
    static std::shared_ptr<TestGroup> decode(KeyedUnarchiver &coder) {
        auto g = std::make_shared<TestGroup>();
        // The set names what may stand in this list and replaces the set given for the root. A
        // TestPrinter here is refused even though the root allows it. A missing key gives an empty
        // list and so a group without services.
        const QVariantList list =
            coder.decodeObject(QStringLiteral("services"), {QStringLiteral("TestService")}).toList();
        for (const QVariant &v : list)
            g->services.push_back(codingObjectCast<TestService>(v));
        return g;
    }
};

// Has a field for each kind of value the coder offers, so the round trip covers them all,
// including a dictionary and a nested object.
class TestPrinter : public ICoding {
public:
    QString name;
    QString location; // null when unknown
    qint32 port = 0;
    qint64 serial = 0;
    bool airPrint = false;
    double ratio = 0;
    QUrl uri;
    QUuid uuid;
    QDateTime seen;
    QByteArray deviceId;
    QVariantMap info;
    std::shared_ptr<TestGroup> group;

    QString className() const override { return QStringLiteral("TestPrinter"); }
    void encodeWithCoder(KeyedArchiver &coder) const override {
        coder.encodeString(QStringLiteral("name"), name);
        // The location is written even when null, and it must come back null instead of as an
        // empty string.
        coder.encodeString(QStringLiteral("location"), location);
        coder.encodeInt32(QStringLiteral("port"), port);
        coder.encodeInt64(QStringLiteral("serial"), serial);
        coder.encodeBool(QStringLiteral("airPrint"), airPrint);
        coder.encodeDouble(QStringLiteral("ratio"), ratio);
        coder.encodeUrl(QStringLiteral("uri"), uri);
        coder.encodeUuid(QStringLiteral("uuid"), uuid);
        coder.encodeDate(QStringLiteral("seen"), seen);
        coder.encodeBytes(QStringLiteral("deviceId"), deviceId);
        coder.encodeObject(QStringLiteral("info"), info);
        coder.encodeObject(QStringLiteral("group"), group);
    }
    static std::shared_ptr<TestPrinter> decode(KeyedUnarchiver &coder) {
        auto p = std::make_shared<TestPrinter>();
        p->name = coder.decodeString(QStringLiteral("name"));
        p->location = coder.decodeString(QStringLiteral("location"));
        // Must be an integer within 32 bits: the string "631" and the value 2^40 are both refused
        // as invalid instead of being converted or cut.
        p->port = coder.decodeInt32(QStringLiteral("port"));
        p->serial = coder.decodeInt64(QStringLiteral("serial"));
        p->airPrint = coder.decodeBool(QStringLiteral("airPrint"));
        p->ratio = coder.decodeDouble(QStringLiteral("ratio"));
        p->uri = coder.decodeUrl(QStringLiteral("uri"));
        p->uuid = coder.decodeUuid(QStringLiteral("uuid"));
        p->seen = coder.decodeDate(QStringLiteral("seen"));
        p->deviceId = coder.decodeBytes(QStringLiteral("deviceId"));
        // No classes are named here, so the dictionary may hold plain values only; an object
        // anywhere in it is refused.
        p->info = coder.decodeObject(QStringLiteral("info")).toMap();
        // Gives a null pointer when the key is missing. An object of another class under the key
        // is an error instead.
        p->group =
            coder.decodeObjectOfClass<TestGroup>(QStringLiteral("group"), {QStringLiteral("TestGroup")});
        return p;
    }
};

// Writes any class name with any fields, to make archives that the real classes would not.
class RawObject : public ICoding {
public:
    // The name given here is the one written into the archive, so on reading it is the class
    // registered under that name that decodes the fields.
    RawObject(QString name, QVariantMap fields) : name_(std::move(name)), fields_(std::move(fields)) {}
    QString className() const override { return name_; }
    void encodeWithCoder(KeyedArchiver &coder) const override {
        // The type of each variant decides how the field is written. That is how a string gets
        // under "port", which `TestPrinter` itself would write as an integer.
        for (auto it = fields_.begin(); it != fields_.end(); ++it)
            coder.encodeObject(it.key(), it.value());
    }

private:
    QString name_;
    QVariantMap fields_;
};

// Without fields this gives an object with a class name and no keys, as used for the test of
// missing keys.
QVariant raw(const QString &name, const QVariantMap &fields = {}) {
    return codingVariant(std::make_shared<RawObject>(name, fields));
}

// Builds the outer map directly from CBOR values, without the archiver and its checks. The
// defaults give an acceptable archiver name and version, so a test can spoil one part and leave
// the rest valid.
QByteArray envelope(const QCborValue &root, const QString &archiver = KeyedArchiver::ArchiverName,
                    int version = 1) {
    QCborMap map;
    map.insert(QStringLiteral("archiver"), archiver);
    map.insert(QStringLiteral("version"), version);
    map.insert(QStringLiteral("root"), root);
    return map.toCborValue().toCbor();
}

// An envelope whose root is `depth` arrays nested in one another, written without recursion.
QByteArray nestedArrays(int depth) {
    QByteArray data;
    QCborStreamWriter writer(&data);
    // The key order and the fixed lengths of map and arrays follow what the archiver writes. The
    // nesting test compares the two byte for byte, so a change in the archiver's layout has to be
    // made here too.
    writer.startMap(3);
    writer.append(QLatin1String("archiver"));
    writer.append(KeyedArchiver::ArchiverName);
    writer.append(QLatin1String("version"));
    writer.append(1);
    writer.append(QLatin1String("root"));
    for (int i = 0; i < depth; ++i)
        writer.startArray(1);
    // The innermost value is the integer 0, the same as in `nestedLists`.
    writer.append(0);
    for (int i = 0; i < depth; ++i)
        writer.endArray();
    writer.endMap();
    return data;
}

// The counterpart of `nestedArrays` for the writing side: depth 2 gives a list holding a list
// holding 0, and depth 0 the bare number.
QVariant nestedLists(int depth) {
    QVariant v = 0;
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

// Enough to read a whole printer, because its group and services are allowed by the decoders that
// ask for them.
const KeyedUnarchiver::ClassSet PrinterClasses = {QStringLiteral("TestPrinter")};

class KeyedArchiveTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The unarchiver finds the class for a name
    // through this registry. "NeverRegistered" is left out, as one case relies on it being
    // unknown.
    static void SetUpTestSuite() {
        CodingRegistry::registerClass<TestService>(QStringLiteral("TestService"));
        CodingRegistry::registerClass<TestGroup>(QStringLiteral("TestGroup"));
        CodingRegistry::registerClass<TestPrinter>(QStringLiteral("TestPrinter"));
    }

    // Fills each field but the location, which stays null for the check that null survives.
    static std::shared_ptr<TestPrinter> samplePrinter() {
        auto p = std::make_shared<TestPrinter>();
        p->name = QStringLiteral("Office printer");
        p->port = 631;
        // 2^40 does not fit in 32 bits, so a value cut on the way would not compare equal. The
        // cast comes before the shift because shifting a plain int that far is undefined.
        p->serial = qint64(1) << 40;
        p->airPrint = true;
        p->ratio = 0.75;
        p->uri = QUrl(QStringLiteral("ipp://printer.local.:631/ipp/print"));
        p->uuid = QUuid::fromString(QStringLiteral("{6f1ed2a4-3c1b-4c52-9d4e-2f7b8c9a0b1c}"));
        // The 250 milliseconds would be lost if dates were kept in whole seconds, and the
        // comparison after the round trip would fail.
        p->seen = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2, 250), Qt::UTC);
        // The data has a zero byte inside, so its length is given; without it the array would end
        // there.
        p->deviceId = QByteArray("MFG:QZ;MDL:Tarvik 5000;\0\xff", 26);
        p->info = {
            {QStringLiteral("VeskIS"), QVariantList{QVariantMap{{QStringLiteral("interfaceClass"), 255},
                                                                {QStringLiteral("interfaceSubclass"), 4}},
                                                    QVariantMap{{QStringLiteral("interfaceClass"), 7}}}},
            {QStringLiteral("addresses"),
             QStringList{QStringLiteral("192.0.2.7"), QStringLiteral("fe80::1")}}};
        p->group = std::make_shared<TestGroup>();
        // Two services, so that the test can also see that their order is kept.
        for (const char *type : {"_ipp._tcp.", "_uscan._tcp."}) {
            auto s = std::make_shared<TestService>();
            s->type = QString::fromLatin1(type);
            p->group->services.push_back(s);
        }
        return p;
    }

    // A root that is a plain dictionary with one object under a key. The classes allowed for the
    // root apply to objects found inside such a dictionary, so a printer can be read here with
    // `PrinterClasses`.
    static QVariantMap stage(const QVariant &device) {
        return {{QStringLiteral("LicenseAccepted"), true},
                {QStringLiteral("AppUsageTrackingEnabled"), false},
                {QStringLiteral("DeviceUsageTrackingEnabled"), true},
                {QStringLiteral("SelectedDevice"), device}};
    }
};

// Goes through the dictionary first and then archives the same printer as the root itself, which
// covers both ways of reading.
TEST_F(KeyedArchiveTest, NestedObjectsInADictionaryRoundTrip) {
    const auto original = samplePrinter();
    const Result<QByteArray> data = KeyedArchiver::archivedData(stage(codingVariant(original)));
    ASSERT_TRUE(data.ok()) << data.error().toString().toStdString();

    const Result<QVariant> decoded = KeyedUnarchiver::unarchivedObject(data.value(), PrinterClasses);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toString().toStdString();
    const QVariantMap root = decoded.value().toMap();
    EXPECT_EQ(root.value(QStringLiteral("LicenseAccepted")), QVariant(true));
    EXPECT_EQ(root.value(QStringLiteral("AppUsageTrackingEnabled")), QVariant(false));
    EXPECT_EQ(root.value(QStringLiteral("DeviceUsageTrackingEnabled")), QVariant(true));

    const auto p = codingObjectCast<TestPrinter>(root.value(QStringLiteral("SelectedDevice")));
    ASSERT_NE(p, nullptr);
    // Decoding must give a new object. Otherwise the comparisons below would compare the original
    // with itself.
    EXPECT_NE(p, original);
    EXPECT_EQ(p->name, original->name);
    EXPECT_TRUE(p->location.isNull());
    EXPECT_EQ(p->port, 631);
    EXPECT_EQ(p->serial, original->serial);
    EXPECT_TRUE(p->airPrint);
    EXPECT_DOUBLE_EQ(p->ratio, 0.75);
    EXPECT_EQ(p->uri, original->uri);
    EXPECT_EQ(p->uuid, original->uuid);
    EXPECT_EQ(p->seen, original->seen);
    EXPECT_EQ(p->deviceId, original->deviceId);
    const QVariantList vesk = p->info.value(QStringLiteral("VeskIS")).toList();
    ASSERT_EQ(vesk.size(), 2);
    EXPECT_EQ(vesk[0].toMap().value(QStringLiteral("interfaceClass")).toInt(), 255);
    EXPECT_EQ(p->info.value(QStringLiteral("addresses")).toStringList(),
              original->info.value(QStringLiteral("addresses")).toStringList());
    ASSERT_NE(p->group, nullptr);
    ASSERT_EQ(p->group->services.size(), 2u);
    EXPECT_EQ(p->group->services[1]->type, QStringLiteral("_uscan._tcp."));

    // The root as an object of an expected class.
    const auto direct = KeyedUnarchiver::unarchivedObjectOfClass<TestPrinter>(
        KeyedArchiver::archivedData(original).value(), PrinterClasses);
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(direct.value()->name, original->name);
    // The same bytes were read successfully above as a dictionary. Asking for a printer at the
    // root fails, because what stands there is no object of that class.
    const auto notAPrinter =
        KeyedUnarchiver::unarchivedObjectOfClass<TestPrinter>(data.value(), PrinterClasses);
    ASSERT_FALSE(notAPrinter.ok());
    EXPECT_EQ(notAPrinter.error().code, KeyedArchiveError::InvalidValue);
}

// Absent fields are no error: strings come back null, numbers 0, booleans false, dates invalid and
// objects null. An archive that lacks a field can therefore still be read.
TEST_F(KeyedArchiveTest, MissingKeysDecodeAsEmptyValues) {
    const auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<TestPrinter>(
        KeyedArchiver::archivedData(raw(QStringLiteral("TestPrinter"))).value(), PrinterClasses);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toString().toStdString();
    const auto &p = *decoded.value();
    EXPECT_TRUE(p.name.isNull());
    EXPECT_EQ(p.port, 0);
    EXPECT_FALSE(p.airPrint);
    EXPECT_FALSE(p.seen.isValid());
    EXPECT_EQ(p.group, nullptr);
}

struct RefusalCase {
    const char *label;
    QVariant root;
    KeyedUnarchiver::ClassSet allowed;
    int code;
};

// The three codes separate the causes. A name missing from the registry is UnknownClass even if
// the caller allows it, a registered class outside the set for its place is ClassNotAllowed, and a
// value of the wrong type is InvalidValue.
TEST_F(KeyedArchiveTest, RefusesUnknownDisallowedAndMistypedContent) {
    // In the case of the root allowance, the caller allows both TestPrinter and TestService, but
    // the service stands inside the printer's `info`, where no class is allowed. The allowance
    // thus ends at the first object decoded.
    const std::vector<RefusalCase> cases = {
        {"unknown class even when allowed",
         raw(QStringLiteral("NeverRegistered")),
         {QStringLiteral("NeverRegistered")},
         KeyedArchiveError::UnknownClass},
        {"registered class not allowed at the root", raw(QStringLiteral("TestService")), PrinterClasses,
         KeyedArchiveError::ClassNotAllowed},
        {"disallowed class inside the stage dictionary", stage(raw(QStringLiteral("TestService"))),
         PrinterClasses, KeyedArchiveError::ClassNotAllowed},
        {"class not allowed by the decoding object",
         raw(QStringLiteral("TestPrinter"),
             {{QStringLiteral("group"),
               raw(QStringLiteral("TestGroup"),
                   {{QStringLiteral("services"), QVariantList{raw(QStringLiteral("TestPrinter"))}}})}}),
         PrinterClasses, KeyedArchiveError::ClassNotAllowed},
        {"root allowance does not reach nested objects",
         raw(QStringLiteral("TestPrinter"),
             {{QStringLiteral("info"),
               QVariantMap{{QStringLiteral("x"), raw(QStringLiteral("TestService"))}}}}),
         {QStringLiteral("TestPrinter"), QStringLiteral("TestService")},
         KeyedArchiveError::ClassNotAllowed},
        {"string where an integer belongs",
         raw(QStringLiteral("TestPrinter"), {{QStringLiteral("port"), QStringLiteral("631")}}),
         PrinterClasses, KeyedArchiveError::InvalidValue},
        {"integer beyond 32 bits",
         raw(QStringLiteral("TestPrinter"), {{QStringLiteral("port"), qint64(1) << 40}}), PrinterClasses,
         KeyedArchiveError::InvalidValue},
        {"integer where a boolean belongs",
         raw(QStringLiteral("TestPrinter"), {{QStringLiteral("airPrint"), 1}}), PrinterClasses,
         KeyedArchiveError::InvalidValue},
        {"object of another class under a key",
         raw(QStringLiteral("TestPrinter"), {{QStringLiteral("group"), raw(QStringLiteral("TestService"))}}),
         PrinterClasses, KeyedArchiveError::ClassNotAllowed},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.label);
        const Result<QByteArray> data = KeyedArchiver::archivedData(c.root);
        // Writing has to succeed, as the archiver does not check class names. The refusal under
        // test comes from the reader.
        ASSERT_TRUE(data.ok()) << data.error().toString().toStdString();
        const Result<QVariant> decoded = KeyedUnarchiver::unarchivedObject(data.value(), c.allowed);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().domain, KeyedArchiveError::Domain);
        EXPECT_EQ(decoded.error().code, c.code) << decoded.error().toString().toStdString();
    }
}

TEST_F(KeyedArchiveTest, EveryTruncationIsRefused) {
    const QByteArray data = KeyedArchiver::archivedData(stage(codingVariant(samplePrinter()))).value();
    // Tries each proper prefix, from the empty input up to one byte short of the whole. None may
    // be taken as complete, nor reported as another kind of error such as a missing key.
    for (qsizetype n = 0; n < data.size(); ++n) {
        const Result<QVariant> decoded = KeyedUnarchiver::unarchivedObject(data.left(n), PrinterClasses);
        ASSERT_FALSE(decoded.ok()) << "prefix of " << n << " bytes";
        EXPECT_EQ(decoded.error().code, KeyedArchiveError::ReadCorrupt) << "prefix of " << n << " bytes";
    }
}

TEST_F(KeyedArchiveTest, MalformedInputIsRefused) {
    // A complete archive of the number 1. Alone it can be read, so the added byte is the reason
    // for the refusal in the trailing data case.
    const QByteArray valid = KeyedArchiver::archivedData(QVariant(1)).value();
    QCborMap integerKeyed;
    integerKeyed.insert(1, 2);
    // The two inputs with huge claimed lengths are just 6 and 9 bytes long, so the reader must
    // hold a length against the bytes that are there before it relies on it.
    const struct {
        const char *label;
        QByteArray data;
    } cases[] = {
        {"break code alone", QByteArray("\xff", 1)},
        {"text that is not CBOR", QByteArray("hello world")},
        {"a lone integer", QByteArray("\x05", 1)},
        {"another archiver", envelope(QCborValue(1), QStringLiteral("other"))},
        {"a later version", envelope(QCborValue(1), KeyedArchiver::ArchiverName, 2)},
        {"no root",
         [] {
             // Built by hand, since `envelope` always adds a root.
             QCborMap m;
             m.insert(QStringLiteral("archiver"), KeyedArchiver::ArchiverName);
             m.insert(QStringLiteral("version"), 1);
             return m.toCborValue().toCbor();
         }()},
        {"trailing data", valid + QByteArray("\x00", 1)},
        {"array claiming 2^32 items", QByteArray("\x9a\xff\xff\xff\xff\x01", 6)},
        {"string claiming 2^63 bytes", QByteArray("\x7b\x7f\xff\xff\xff\xff\xff\xff\xff", 9)},
        {"nested tags", QByteArray("\xd8\x1b\xd8\x1b\x80", 5)},
        {"unsupported tag in the root", envelope(QCborValue(QCborTag(1000), 5))},
        {"simple value in the root", envelope(QCborValue(QCborSimpleType(99)))},
        {"map with an integer key", envelope(integerKeyed)},
        {"object tag over an integer", envelope(QCborValue(QCborTag(KeyedArchiver::ObjectTag), 5))},
        {"object without fields",
         envelope(QCborValue(QCborTag(KeyedArchiver::ObjectTag), QCborArray{QStringLiteral("TestService")}))},
        {"object with an empty class name",
         envelope(QCborValue(QCborTag(KeyedArchiver::ObjectTag), QCborArray{QString(""), QCborMap()}))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Result<QVariant> decoded = KeyedUnarchiver::unarchivedObject(c.data, PrinterClasses);
        ASSERT_FALSE(decoded.ok());
        // In the case without fields, TestService is not in the allowed set either, yet the error
        // is ReadCorrupt. The form of an object is therefore judged before its class.
        EXPECT_EQ(decoded.error().code, KeyedArchiveError::ReadCorrupt)
            << decoded.error().toString().toStdString();
    }
}

TEST_F(KeyedArchiveTest, NestingDepthIsLimitedOnBothSides) {
    // The envelope is one level; the root's lists fill the rest up to the limit.
    const int deepest = KeyedArchiveLimits::MaxNestingDepth - 1;
    const Result<QByteArray> atLimit = KeyedArchiver::archivedData(nestedLists(deepest));
    ASSERT_TRUE(atLimit.ok()) << atLimit.error().toString().toStdString();
    // An empty class set is enough here, as the archive holds no objects.
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(atLimit.value(), {}).ok());
    // Shows that `nestedArrays` matches the archiver's format, so the deeper inputs below are
    // refused for their depth and not for a difference in form.
    EXPECT_EQ(atLimit.value(), nestedArrays(deepest));

    const Result<QByteArray> tooDeep = KeyedArchiver::archivedData(nestedLists(deepest + 1));
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error().code, KeyedArchiveError::LimitExceeded);

    // The first depth is one level past the limit. The second would exhaust the stack if the
    // reader followed the nesting to its end by recursion, so it has to give up at the limit.
    for (int depth : {deepest + 1, 100000}) {
        SCOPED_TRACE(depth);
        const Result<QVariant> decoded = KeyedUnarchiver::unarchivedObject(nestedArrays(depth), {});
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().code, KeyedArchiveError::LimitExceeded);
    }
}

TEST_F(KeyedArchiveTest, SizeAndItemLimits) {
    // These bytes are no archive at all, yet the answer is LimitExceeded and not ReadCorrupt: the
    // size is checked before the content is parsed.
    const QByteArray oversized(KeyedArchiveLimits::MaxArchiveSize + 1, '\0');
    EXPECT_EQ(KeyedUnarchiver::unarchivedObject(oversized, {}).error().code,
              KeyedArchiveError::LimitExceeded);

    // The payload alone is exactly as large as an archive may be, and the envelope around it takes
    // the result over the limit.
    const auto tooBig = KeyedArchiver::archivedData(QByteArray(KeyedArchiveLimits::MaxArchiveSize, 'x'));
    ASSERT_FALSE(tooBig.ok());
    EXPECT_EQ(tooBig.error().code, KeyedArchiveError::LimitExceeded);

    // Small items: far below the size limit, over the item limit.
    QCborArray many;
    // MaxItemCount zeros in one list are already too many for an archive, which also has the list
    // and the envelope around them.
    for (int i = 0; i < KeyedArchiveLimits::MaxItemCount; ++i)
        many.append(0);
    const QByteArray manyItems = envelope(many);
    // Makes sure that the refusal below comes from the number of items, as the size limit gives
    // the same error code.
    ASSERT_LT(manyItems.size(), KeyedArchiveLimits::MaxArchiveSize);
    EXPECT_EQ(KeyedUnarchiver::unarchivedObject(manyItems, {}).error().code,
              KeyedArchiveError::LimitExceeded);
}

TEST_F(KeyedArchiveTest, UnsupportedValuesAreNotWritten) {
    // A QSize has no form in the archive, and an invalid date has no value to write. The last case
    // hides the QSize in a dictionary: one bad value at any depth fails the whole archive instead
    // of being left out.
    for (const QVariant &v : {QVariant::fromValue(QSize(1, 2)), QVariant(QDateTime()),
                              QVariant(QVariantMap{{QStringLiteral("k"), QVariant::fromValue(QSize())}})}) {
        const auto data = KeyedArchiver::archivedData(v);
        ASSERT_FALSE(data.ok());
        EXPECT_EQ(data.error().code, KeyedArchiveError::InvalidValue);
    }
}

} // namespace
