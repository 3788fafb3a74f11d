/*
 * Fills a table of libxml2 function pointers from the shared library at run time. Callers first go
 * through load(), which hands out either the table or an error, and then call libxml2 through the
 * table's members. The symbols are resolved one after another into the same table, and the outcome
 * is read once at the end.
 */
#include "devicekit/xml/VKXML2Library.h"

#include "platform/foundation/SharedLibrary.h"

namespace pravon {

namespace {

// The runtime name of the libxml2 whose headers we build against (Debian 12: libxml2).
constexpr const char *XML2Soname = "libxml2.so.2";

} // namespace

// A new libxml2 function needs both a member in the struct and a resolve line here; with the
// member alone, the pointer stays null and the first call through it crashes.
const Result<const VKXML2Library *> &VKXML2Library::load() {
    return loadLibraryTable<VKXML2Library>([](VKXML2Library &table) {
        SharedLibrary library(XML2Soname);
        // The member's type comes from the headers, but the symbol is found by its string at run
        // time, so the compiler cannot notice a string that names another function.
        library.resolve(table.xmlInitParser, "xmlInitParser");
        library.resolve(table.xmlGetExternalEntityLoader, "xmlGetExternalEntityLoader");
        library.resolve(table.xmlSetExternalEntityLoader, "xmlSetExternalEntityLoader");
        library.resolve(table.xmlNewParserCtxt, "xmlNewParserCtxt");
        library.resolve(table.xmlFreeParserCtxt, "xmlFreeParserCtxt");
        library.resolve(table.xmlCtxtReadMemory, "xmlCtxtReadMemory");
        library.resolve(table.xmlReadMemory, "xmlReadMemory");

        library.resolve(table.xmlGetLastError, "xmlGetLastError");
        library.resolve(table.xmlResetError, "xmlResetError");
        library.resolve(table.xmlSetGenericErrorFunc, "xmlSetGenericErrorFunc");
        library.resolve(table.xmlSetStructuredErrorFunc, "xmlSetStructuredErrorFunc");
        // The headers offer these four only as macros, which have no symbol to look up, so the
        // accessor functions behind the macros are resolved instead.
        library.resolve(table.genericErrorSlot, "__xmlGenericError");
        library.resolve(table.genericErrorContextSlot, "__xmlGenericErrorContext");
        library.resolve(table.structuredErrorSlot, "__xmlStructuredError");
        library.resolve(table.structuredErrorContextSlot, "__xmlStructuredErrorContext");

        // This symbol is a pointer variable, not a function, so the member is a pointer to a
        // function pointer and must be dereferenced before the call.
        library.resolve(table.xmlFree, "xmlFree");
        library.resolve(table.xmlFreeDoc, "xmlFreeDoc");
        library.resolve(table.xmlFreeDtd, "xmlFreeDtd");
        library.resolve(table.xmlFreeNode, "xmlFreeNode");
        library.resolve(table.xmlFreeProp, "xmlFreeProp");
        library.resolve(table.xmlDocGetRootElement, "xmlDocGetRootElement");
        library.resolve(table.xmlNewNode, "xmlNewNode");
        library.resolve(table.xmlAddChild, "xmlAddChild");
        library.resolve(table.xmlUnlinkNode, "xmlUnlinkNode");
        library.resolve(table.xmlCopyDoc, "xmlCopyDoc");
        library.resolve(table.xmlDocCopyNode, "xmlDocCopyNode");
        library.resolve(table.xmlNodeGetContent, "xmlNodeGetContent");
        library.resolve(table.xmlNodeSetContent, "xmlNodeSetContent");
        library.resolve(table.xmlGetNodePath, "xmlGetNodePath");
        library.resolve(table.xmlHasNsProp, "xmlHasNsProp");
        library.resolve(table.xmlSearchNs, "xmlSearchNs");

        // The text buffer that this function hands out belongs to the caller, who releases it
        // through xmlFree.
        library.resolve(table.xmlDocDumpFormatMemoryEnc, "xmlDocDumpFormatMemoryEnc");
        library.resolve(table.xmlBufferCreate, "xmlBufferCreate");
        library.resolve(table.xmlBufferFree, "xmlBufferFree");
        library.resolve(table.xmlBufferContent, "xmlBufferContent");
        library.resolve(table.xmlBufferLength, "xmlBufferLength");
        library.resolve(table.xmlNodeDump, "xmlNodeDump");

        library.resolve(table.xmlXPathNewContext, "xmlXPathNewContext");
        library.resolve(table.xmlXPathFreeContext, "xmlXPathFreeContext");
        library.resolve(table.xmlXPathRegisterNs, "xmlXPathRegisterNs");
        library.resolve(table.xmlXPathEvalExpression, "xmlXPathEvalExpression");
        library.resolve(table.xmlXPathFreeObject, "xmlXPathFreeObject");
        // No resolve above is checked by itself; this one result decides whether the table counts
        // as usable.
        return library.error();
    });
}

} // namespace pravon
