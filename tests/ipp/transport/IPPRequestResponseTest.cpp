// Requests: mandatory attributes and their order on the wire, factories, setters' nil rules,
// operation names. Responses: status names and classes, the status error with its unsupported-
// attribute lists, queue lists by printer type, group lookups, dates, locally made responses,
// key lookups with operators.
#include "ipp/IPPServerURIs.h"
#include "ipp/transport/IPPMessageKVC.h"
#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPResponse.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace pravon;

namespace {

// Gives the operation attribute names in wire order. EXPECT_TRUE doesn't stop the function, so the
// result is tested again before value() is used. After a failed decode the list is empty and the
// caller's comparison fails as well.
QStringList operationAttributeNames(IPPRequest &request) {
    // Decoded from the wire, as a server sees them.
    auto decoded = IPPMessage::fromData(request.dataRepresentation());
    EXPECT_TRUE(decoded.ok());
    QStringList names;
    if (decoded.ok())
        for (const IPPAttribute &a : decoded.value()->operationGroup()->attributes())
            names << a.name();
    return names;
}

// Builds a printer group whose attributes stand in the order of the list. Each name is turned into
// a std::string because the attribute's constructor takes the value first and the name second.
IPPAttributeGroupPtr printerGroup(std::initializer_list<std::pair<const char *, IPPValuePtr>> values) {
    IPPAttributeGroupPtr g = IPPAttributeGroup::printerGroup();
    for (const auto &[name, value] : values)
        g->addAttribute(IPPAttribute(value, std::string(name)));
    return g;
}

} // namespace

// Each case builds its request through a factory, and the whole list of names is compared, so an
// additional, missing or misplaced attribute fails it. The lists also fix what a factory leaves
// out: the CUPS-Get-Printers case has neither a printer-uri nor a user name.
TEST(IPPRequestTest, OperationAttributesLeadInTheirOrderOnTheWire) {
    const QUrl printer(QStringLiteral("ipp://printer.local:631/ipp/print"));
    struct Case {
        const char *name;
        std::function<IPPRequestPtr()> make;
        QStringList expected;
    };
    const Case cases[] = {
        {"Get-Printer-Attributes with an extra attribute first",
         [&] {
             auto r = IPPRequest::printerAttributesRequest(printer);
             // Added before anything has looked up or encoded the request, so the mandatory
             // attributes aren't there yet. They must still come out ahead of document-format,
             // which means that installing them can't simply append to the group.
             r->addOperationValue(IPPValue::keyword(QStringLiteral("x")), QStringLiteral("document-format"));
             return r;
         },
         {"attributes-charset", "attributes-natural-language", "printer-uri", "requesting-user-name",
          "document-format"}},
        {"CUPS-Get-Printers asking for printer-name",
         [] {
             auto r = IPPRequest::serverAvailablePrintersRequest();
             // This request has no target attribute, so requested-attributes follows directly
             // after the charset and the language.
             r->setRequestedAttributes({QStringLiteral("printer-name")});
             return r;
         },
         {"attributes-charset", "attributes-natural-language", "requested-attributes"}},
        {"CUPS-Delete-Printer carries no user name",
         [] {
             return IPPRequest::printerRemoveQueueRequest(
                 TVKFallbackURLs::localServerNamedPrinterURI("Office"));
         },
         {"attributes-charset", "attributes-natural-language", "printer-uri"}},
        {"a job operation names the job",
         [] { return IPPRequest::jobCancelRequest(QUrl(QStringLiteral("ipp://localhost:631/jobs/12"))); },
         {"attributes-charset", "attributes-natural-language", "job-uri", "requesting-user-name"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IPPRequestPtr r = c.make();
        // Ends the test when a factory returns null, which it does for a URI it refuses; the next
        // line dereferences the pointer.
        ASSERT_TRUE(r);
        EXPECT_EQ(operationAttributeNames(*r), c.expected);
    }
}

TEST(IPPRequestTest, HeaderCharsetAndLanguageValues) {
    auto r = IPPRequest::printerAttributesRequest(QUrl(QStringLiteral("ipp://h/ipp/print")));
    // Language and user name are set after the factory has run and before encoding. Both must show
    // up in the encoded bytes, so the factory may not fix these two values early.
    r->setCurrentLanguage(QStringLiteral("de-de"));
    r->setCurrentUserName(QStringLiteral("alice"));
    auto decoded = IPPMessage::fromData(r->dataRepresentation());
    ASSERT_TRUE(decoded.ok());
    const IPPMessage &m = *decoded.value();
    // In a request the message's tag holds the operation code, here Get-Printer-Attributes; in a
    // response the same header field carries the status code.
    EXPECT_EQ(m.tag(), 0x000B);
    EXPECT_EQ(m.requestId(), 1);
    EXPECT_EQ(m.attributeValueForKey(u"attributes-charset").toString(), "utf-8");
    EXPECT_EQ(m.attributeValueForKey(u"attributes-natural-language").toString(), "de-de");
    EXPECT_EQ(m.attributeValueForKey(u"requesting-user-name").toString(), "alice");
    EXPECT_EQ(m.attributeForKey(u"requested-attributes"), nullptr) << "all attributes are asked for";
}

// The mandatory attributes are installed lazily. A fresh request has none, the first lookup by key
// adds them, and later lookups and the encoding must find them present and not add them again.
TEST(IPPRequestTest, LookupsInstallTheMandatoryAttributesOnce) {
    auto r = IPPRequest::printerJobsRequest(QUrl(QStringLiteral("ipp://h/printers/q")));
    // Has to come before the first attributeValueForKey(), as that call changes the state which is
    // checked here.
    EXPECT_FALSE(r->isMandatoryAttributesInstalled());
    EXPECT_EQ(r->attributeValueForKey(u"attributes-charset").toString(), "utf-8");
    EXPECT_TRUE(r->isMandatoryAttributesInstalled());
    // The encoding needs the mandatory attributes too. Its result is dropped; the call is here to
    // show that a second occasion to install them leaves one charset and one user name.
    r->dataRepresentation();
    EXPECT_EQ(r->attributesForKey(u"attributes-charset").size(), 1u);
    EXPECT_EQ(r->attributesForKey(u"requesting-user-name").size(), 1u);
}

TEST(IPPRequestTest, URIsThatDoNotConformMakeNoRequest) {
    // The factories report an unusable URI with a null pointer, whereas setPrinterURI() throws for
    // the same empty QUrl.
    EXPECT_EQ(IPPRequest::requestWithIdPrinterURI(0x000B, QUrl()), nullptr);
    const QString path = QString(1024 - QStringLiteral("ipp://h/").size(), QLatin1Char('a'));
    const QUrl longURL(QStringLiteral("ipp://h/") + path);
    // Guards the arithmetic above: if QUrl changed the text, the two checks that follow would no
    // longer sit on either side of the limit.
    ASSERT_EQ(longURL.toString().size(), 1024);
    EXPECT_EQ(IPPRequest::printerAttributesRequest(longURL), nullptr);
    EXPECT_NE(IPPRequest::printerAttributesRequest(QUrl(QStringLiteral("ipp://h/") + path.chopped(1))),
              nullptr);
}

// The setters know three outcomes. A missing optional, or an empty list of notify events, leaves
// the request as it was; an empty printer URI or an empty list of requested attributes throws; a
// real value is stored.
TEST(IPPRequestTest, SettersAddNothingForMissingValuesAndRefuseInvalidOnes) {
    auto r = IPPRequest::requestWithId(0x4003);
    r->setDeviceURI(std::nullopt);
    r->setPrinterInfo(std::nullopt);
    r->setAllowedUserNames(std::nullopt);
    r->setNotifyEvents(QStringList{});
    r->setNotifyEvents(std::nullopt);
    EXPECT_TRUE(r->notifyEvents().isEmpty());
    // Counts groups and not just attributes, so a setter that creates its group before it looks at
    // the value would be caught too.
    EXPECT_EQ(r->groups().size(), 1u) << "only the operation group of charset and language";
    EXPECT_THROW(r->setPrinterURI(QUrl()), std::invalid_argument);
    EXPECT_THROW(r->setRequestedAttributes({}), std::invalid_argument);

    // The same setter with a real value, to show that the empty result above came from the missing
    // values and not from a setter that stores nothing.
    r->setNotifyEvents(QStringList{QStringLiteral("printer-added")});
    EXPECT_EQ(r->notifyEvents(), QVariantList{QStringLiteral("printer-added")});
    r->setPrinterInfo(QStringLiteral("Office"));
    EXPECT_EQ(r->printerInfo(), "Office");
    r->setPrinterIsShared(false);
    // False is a value of its own and must be stored. The comparison is with a QVariant because
    // toBool() on an invalid QVariant is false as well, which would hide a missing attribute.
    EXPECT_EQ(r->attributeValueForKey(u"printer-is-shared"), QVariant(false));
}

TEST(IPPRequestTest, OperationNames) {
    EXPECT_EQ(IPPRequest::operationName(0x4002), "CUPS-Get-Printers");
    EXPECT_EQ(IPPRequest::operationName(0x000B), "Get-Printer-Attributes");
    // A code without an entry gives a fixed fallback name, not an empty string.
    EXPECT_EQ(IPPRequest::operationName(0x0001), "Unknown-Operation");
    EXPECT_EQ(IPPRequest::requestWithId(0x400F)->operationCodename(), "CUPS-Get-PPD");
}

// The group is chosen by its tag name. A request made by requestWithId() has only its operation
// group, so the value meant for the printer group is dropped silently: no group is created for it
// and it doesn't land in the operation group.
TEST(IPPRequestTest, NamedValuesGoToTheNamedGroupOrNowhere) {
    auto r = IPPRequest::requestWithId(0x400C);
    r->addNamedValues(
        {{QStringLiteral("ppd-product"), IPPValue::textWithoutLanguage(QStringLiteral("QZ Model 400"))}},
        QStringLiteral("operation-attributes-tag"));
    r->addNamedValues({{QStringLiteral("x"), IPPValue::integer(1)}},
                      QStringLiteral("printer-attributes-tag"));
    EXPECT_EQ(r->attributeValueForKey(u"ppd-product").toString(), "QZ Model 400");
    EXPECT_EQ(r->attributeForKey(u"x"), nullptr);
}

TEST(IPPResponseTest, StatusClassesAndNames) {
    struct Case {
        int status;
        // Three separate flags, since a status may belong to none of the classes.
        bool ok, client, server;
        const char *name;
    };
    // 0x0001 still counts as success although attributes were ignored or substituted. 0x0008 lies
    // below the client errors, yet it is no success either: being under 0x0400 isn't enough, and
    // its name falls back to "Unknown".
    const Case cases[] = {
        {0x0000, true, false, false, "successful-ok"},
        {0x0001, true, false, false, "successful-ok-ignored-or-substituted-attributes"},
        {0x0008, false, false, false, "Unknown"},
        {0x0406, false, true, false, "client-error-not-found"},
        {0x0502, false, false, true, "server-error-service-unavailable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        IPPResponse r(c.status);
        EXPECT_EQ(r.successfulOk(), c.ok);
        EXPECT_EQ(r.clientError(), c.client);
        EXPECT_EQ(r.serverError(), c.server);
        EXPECT_EQ(r.statusDescription(), c.name);
        EXPECT_EQ(r.status().code, c.status);
        EXPECT_EQ(r.status().domain, "IPPErrorDomain");
        // No status message was given to this response, so the error's description is the status
        // name.
        EXPECT_EQ(r.status().localizedDescription(), c.name);
    }
    // Both codes are server errors, but only the first allows sending the request again, so
    // serverError() can't replace this check.
    EXPECT_TRUE(IPPResponse(0x0507).allowsRequestResubmission());
    EXPECT_FALSE(IPPResponse(0x0500).allowsRequestResubmission());
}

TEST(IPPResponseTest, StatusErrorListsUnsupportedAttributes) {
    IPPResponse r(0x040B);
    IPPAttributeGroupPtr unsupported = IPPAttributeGroup::groupForTag(IPPTag::UnsupportedGroup);
    // The out-of-band value decides which list the name goes into: an attribute with the
    // "unsupported" value is listed under the unsupported names.
    unsupported->addAttribute(IPPAttribute(IPPValue::unsupportedValue(), std::string("media-col")));
    r.addGroup(unsupported);
    // Read after addGroup(), because the lists in userInfo are made from the unsupported group.
    const Error e = r.status();
    EXPECT_EQ(e.userInfo.value(IPPResponse::UnsupportedAttributeNamesKey).toStringList(),
              QStringList{"media-col"});
    // Lists without entries are left out of userInfo altogether, so a reader must expect a missing
    // key and not an empty list.
    for (const QString *key :
         {&IPPResponse::UnknownAttributeValuesKey, &IPPResponse::NoValueAttributesKey,
          &IPPResponse::NotSettableAttributesKey, &IPPResponse::AdminDefineAttributesKey})
        EXPECT_FALSE(e.userInfo.contains(*key)) << key->toStdString();
}

TEST(IPPResponseTest, QueueListsFollowEachGroupsPrinterType) {
    IPPResponse r(0);
    // Makes one group per queue, as in an answer to CUPS-Get-Printers. Without a type the
    // printer-type attribute is left out entirely, which is not the same as a type of 0.
    const auto queue = [](const char *name, std::optional<qint32> type) {
        IPPAttributeGroupPtr g = IPPAttributeGroup::printerGroup();
        g->addAttribute(IPPAttribute(IPPValue::nameWithoutLanguage(QString::fromLatin1(name)),
                                     std::string("printer-name")));
        if (type)
            g->addAttribute(IPPAttribute(IPPValue::enumeration(*type), std::string("printer-type")));
        g->addAttribute(IPPAttribute(
            IPPValue::URI(QUrl(QStringLiteral("ipp://localhost/printers/") + QString::fromLatin1(name))),
            std::string("printer-uri-supported")));
        return g;
    };
    // These are CUPS printer-type bits: 0x2 is remote, 0x4 black and white, 0x8 colour, 0x10000
    // implicit and 0x20000 default. "Remote" is therefore remote and colour; "Implicit" lacks the
    // remote bit but is listed as remote all the same. "Local" has neither colour bit and appears
    // in neither of those lists.
    r.addGroup(queue("Local", 0x0));
    r.addGroup(queue("Remote", 0x2 | 0x8));
    r.addGroup(queue("Implicit", 0x10000 | 0x4));
    r.addGroup(queue("NoType", std::nullopt));
    // A queue without printer-type counts as local.
    EXPECT_EQ(r.localPrintQueues(), (QStringList{"Local", "NoType"}));
    EXPECT_EQ(r.remotePrintQueues(), (QStringList{"Remote", "Implicit"}));
    EXPECT_EQ(r.colorPrintQueues(), QStringList{"Remote"});
    EXPECT_EQ(r.grayscalePrintQueues(), QStringList{"Implicit"});
    EXPECT_EQ(r.defaultPrintQueue(), std::nullopt);
    // Added only now, so that the check above sees a response in which no queue has the default
    // bit.
    r.addGroup(queue("Default", 0x20000));
    EXPECT_EQ(r.defaultPrintQueue(), "Default");
    EXPECT_EQ(r.availablePrintQueues().size(), 5);
    // Asks the response as a whole, not a named queue, so the answer depends on "Local" having
    // been added first.
    EXPECT_TRUE(r.isPrintQueueLocal()) << "the first printer-type is 0";

    const auto attributes = r.printQueueAttributes(QStringLiteral("Remote"));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->front().name(), "printer-name");
    EXPECT_EQ(r.printQueueURIForQueueName(QStringLiteral("Remote")).toUrl(),
              QUrl(QStringLiteral("ipp://localhost/printers/Remote")));
    EXPECT_FALSE(r.printQueueAttributes(QStringLiteral("Absent")));
}

// A job time has three outcomes: an integer becomes a UTC date, an out-of-band no-value becomes
// nullopt, and an absent attribute becomes second 0. A set optional from jobTimeCompleted() is
// therefore no proof that the job has finished.
TEST(IPPResponseTest, PrinterAttributesAndJobDates) {
    IPPResponse r(0);
    EXPECT_FALSE(r.printerAttributes());
    IPPAttributeGroupPtr job = IPPAttributeGroup::jobGroup();
    job->addAttribute(IPPAttribute(IPPValue::integer(1700000000), std::string("time-at-creation")));
    job->addAttribute(IPPAttribute(IPPValue::noValue(), std::string("time-at-processing")));
    r.addGroup(job);
    EXPECT_EQ(r.jobTimeCreation(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(r.jobTimeProcessing(), std::nullopt);
    EXPECT_EQ(r.jobTimeCompleted(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
        << "a missing attribute counts as 0";
}

TEST(IPPResponseTest, ResponsesMadeLocally) {
    auto request = IPPRequest::requestWithId(0x4002);
    // A local answer to a well-formed request: success, the request's own id, an empty status
    // message and the charset filled in.
    IPPResponsePtr ok = IPPResponse::responseForRequest(*request);
    EXPECT_EQ(ok->statusCode(), 0);
    EXPECT_EQ(ok->requestId(), 1);
    EXPECT_EQ(ok->statusMessage().toString(), "");
    EXPECT_EQ(ok->attributesCharset().toString(), "utf-8");

    auto bare = IPPRequest::requestWithId(0x4002);
    // Without charset and language the request is malformed, so its local answer is 0x0400 and not
    // success. The switch is set before anything looks into the request.
    bare->setShouldSetupCharsetAndLanguage(false);
    EXPECT_EQ(IPPResponse::responseForRequest(*bare)->statusCode(), 0x0400);

    IPPResponsePtr withMessage = IPPResponse::responseWithStatusCode(0x0406, QStringLiteral("gone"));
    EXPECT_EQ(withMessage->statusMessage().toString(), "gone");
}

TEST(IPPResponseTest, KeyLookupsWithOperators) {
    auto r = std::make_shared<IPPResponse>(0);
    r->addGroup(printerGroup({{"media-supported", IPPValue::keyword(QStringLiteral("a4"))},
                              {"media-default", IPPValue::keyword(QStringLiteral("letter"))},
                              {"sides-supported", IPPValue::keyword(QStringLiteral("one-sided"))}}));
    using namespace IPPMessageKVC;
    // The operator supplies the suffix: "@supported.media" finds media-supported and not
    // media-default. std::get also checks the kind of result, as it throws when the variant holds
    // something else.
    const auto supported =
        std::get<std::vector<const IPPAttribute *>>(valueForKeyPath(r, QStringLiteral("@supported.media")));
    ASSERT_EQ(supported.size(), 1u);
    EXPECT_EQ(supported[0]->name(), "media-supported");
    // There is no sides-default, and a key path with an operator answers that with an empty
    // vector, unlike the plain key further down, which throws.
    EXPECT_EQ(
        std::get<std::vector<const IPPAttribute *>>(valueForKeyPath(r, QStringLiteral("@default.sides")))
            .size(),
        0u);
    // Under "@all" the key is the full attribute name, with no suffix added.
    EXPECT_EQ(
        std::get<std::vector<const IPPAttribute *>>(valueForKeyPath(r, QStringLiteral("@all.media-default")))
            .size(),
        1u);
    EXPECT_EQ(std::get<const IPPAttribute *>(valueForKey(r, QStringLiteral("media-default")))->name(),
              "media-default");
    EXPECT_THROW(valueForKey(r, QStringLiteral("no-such-attribute")), std::out_of_range);
    // An operator without a path gives a forwarder, whose description covers just the attributes
    // that the operator selects.
    const auto forwarder =
        std::get<std::shared_ptr<IPPMessageKVCForwarder>>(valueForKey(r, QStringLiteral("@default")));
    EXPECT_TRUE(forwarder->description().contains(QStringLiteral("media-default")));
    EXPECT_FALSE(forwarder->description().contains(QStringLiteral("media-supported")));
}
