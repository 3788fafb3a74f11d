// Internal helpers of the XML object model (not for use outside this folder): libxml2's table for
// code that holds a node, the tagged private slot of libxml2 nodes, the XML error built from
// libxml2's error record, silencing libxml2's default error printing, and the log entry.
//
// Thread: any; every helper works on the caller's thread only.
#pragma once

#include "devicekit/xml/VKXML2Library.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace pravon {

class VKXMLNode;

namespace vkxml {

constexpr std::uintptr_t kOwnerFlag = 1;

// libxml2's table, for code that works on a node, a document or an XPath context that exists
// already: only a loaded table made one (the entry points that make trees, documentWithData and
// elementWithName, load it and answer the failure), so the table is there. Never call it where
// nothing of libxml2 exists yet.
const VKXML2Library &loadedLibrary();

// libxml2's node-like structures (node, document, attribute, DTD and declarations) all begin
// with the private pointer; namespace records do not and never reach these helpers.
inline std::atomic_ref<void *> slot(xmlNodePtr node) {
    return std::atomic_ref<void *>(node->_private);
}
inline VKXMLNode *wrapperIn(void *value) {
    return reinterpret_cast<VKXMLNode *>(reinterpret_cast<std::uintptr_t>(value) & ~kOwnerFlag);
}
inline bool ownerFlagIn(void *value) {
    return (reinterpret_cast<std::uintptr_t>(value) & kOwnerFlag) != 0;
}
inline void *tagged(VKXMLNode *wrapper, bool owner) {
    return reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(wrapper) | (owner ? kOwnerFlag : 0));
}

// Frees a node of any kind that belongs to no tree any more.
void freeNodeOfAnyKind(xmlNodePtr node);
// Sets every private slot of a freshly copied tree to empty (copies never share wrappers).
void clearSlots(xmlNodePtr top);

// A structured-error handler that drops the error (the caller reads the last error itself).
void ignoreStructuredError(void *, xmlErrorPtr);

// The XML error of a libxml2 error record; std::nullopt when it records no error.
std::optional<Error> errorFromRecord(const xmlError *record);

// While alive, libxml2 reports nothing on this thread's standard error.
class QuietErrors {
public:
    explicit QuietErrors(const VKXML2Library &xml);
    ~QuietErrors();
    QuietErrors(const QuietErrors &) = delete;
    QuietErrors &operator=(const QuietErrors &) = delete;

private:
    const VKXML2Library &xml_;
    xmlGenericErrorFunc generic_;
    void *genericContext_;
    xmlStructuredErrorFunc structured_;
    void *structuredContext_;
};

// Logs through the kit's log entry.
void log(LogLevel level, const QString &message);

} // namespace vkxml
} // namespace pravon
