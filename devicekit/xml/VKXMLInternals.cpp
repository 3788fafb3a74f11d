/*
 * Turns libxml2 error records into the kit's errors and silences libxml2's error output for the
 * lifetime of a QuietErrors object. The loaded function table is fetched here for code that
 * already holds a node. Callers silence the handlers, run libxml2, then read the error record
 * themselves.
 */
#include "devicekit/xml/VKXMLInternals.h"

#include "devicekit/xml/VKXMLDocument.h"

namespace pravon::vkxml {

namespace {
void ignoreGenericError(void *, const char *, ...) {}
} // namespace

const VKXML2Library &loadedLibrary() {
    return *VKXML2Library::load().value();
}

void ignoreStructuredError(void *, xmlErrorPtr) {}

std::optional<Error> errorFromRecord(const xmlError *record) {
    if (!record || record->code == XML_ERR_OK)
        return std::nullopt;
    Error error(VKXMLDocument::XMLErrorDomain(), record->code);
    if (record->message)
        error.userInfo.insert(Error::LocalizedDescriptionKey, QString::fromUtf8(record->message).trimmed());
    error.userInfo.insert(QStringLiteral("severity"), int(record->level));
    // Only nodes of XPath errors are named: the document of a failed parse is gone already.
    if (record->domain == XML_FROM_XPATH && record->node) {
        // A node whose wrapper is just being destroyed gives null, and the error then goes without
        // the entry.
        if (auto node = VKXMLNode::nodeWithImpl(static_cast<xmlNodePtr>(record->node)))
            error.userInfo.insert(QStringLiteral("node"), QVariant::fromValue(node));
    }
    return error;
}

// The initialisers save the four current values before the body replaces them.
QuietErrors::QuietErrors(const VKXML2Library &xml)
    : xml_(xml), generic_(*xml.genericErrorSlot()), genericContext_(*xml.genericErrorContextSlot()),
      structured_(*xml.structuredErrorSlot()), structuredContext_(*xml.structuredErrorContextSlot()) {
    // An empty function is passed because a null handler would bring back libxml2's default
    // printing.
    xml.xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    xml.xmlSetStructuredErrorFunc(nullptr, ignoreStructuredError);
}

QuietErrors::~QuietErrors() {
    *xml_.genericErrorSlot() = generic_;
    *xml_.genericErrorContextSlot() = genericContext_;
    *xml_.structuredErrorSlot() = structured_;
    *xml_.structuredErrorContextSlot() = structuredContext_;
}

} // namespace pravon::vkxml
