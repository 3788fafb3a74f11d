// The functions of libxml2 that the kit's XML object model and the WS-Discovery response parser
// call, looked up when the first document is parsed or the first element made rather than linked
// at program start: no first window parses XML.
//
// Members are named and typed after libxml2's declarations, with two kinds of exception:
// - xmlFree is a variable of the library holding the deallocator: its member holds the variable's
//   address, and a caller reads the variable at the time of the call, (*xml.xmlFree)(memory), as
//   libxml2's own code does.
// - xmlGenericError, xmlGenericErrorContext, xmlStructuredError and xmlStructuredErrorContext are
//   macros of the headers that read and write this thread's error handler through a function
//   giving the handler's slot; the members hold those functions (e.g. *genericErrorSlot() is this
//   thread's xmlGenericError).
//
// Threads: load() may be called from any thread; the table is filled once and never changes; the
// functions keep libxml2's own rules. Owns nothing: the library stays loaded for the life of the
// process (its trees and parser state outlive any one caller).
#pragma once

#include "platform/foundation/Error.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace pravon {

struct VKXML2Library {
    // The table with every function set, or why libxml2 or one of its functions is missing; the
    // first call loads the library, later calls give the same answer.
    static const Result<const VKXML2Library *> &load();

    // Library set-up, parsing and the external entity loader.
    decltype(&::xmlInitParser) xmlInitParser = nullptr;
    decltype(&::xmlGetExternalEntityLoader) xmlGetExternalEntityLoader = nullptr;
    decltype(&::xmlSetExternalEntityLoader) xmlSetExternalEntityLoader = nullptr;
    decltype(&::xmlNewParserCtxt) xmlNewParserCtxt = nullptr;
    decltype(&::xmlFreeParserCtxt) xmlFreeParserCtxt = nullptr;
    decltype(&::xmlCtxtReadMemory) xmlCtxtReadMemory = nullptr;
    decltype(&::xmlReadMemory) xmlReadMemory = nullptr;

    // Errors.
    decltype(&::xmlGetLastError) xmlGetLastError = nullptr;
    decltype(&::xmlResetError) xmlResetError = nullptr;
    decltype(&::xmlSetGenericErrorFunc) xmlSetGenericErrorFunc = nullptr;
    decltype(&::xmlSetStructuredErrorFunc) xmlSetStructuredErrorFunc = nullptr;
    decltype(&::__xmlGenericError) genericErrorSlot = nullptr;
    decltype(&::__xmlGenericErrorContext) genericErrorContextSlot = nullptr;
    decltype(&::__xmlStructuredError) structuredErrorSlot = nullptr;
    decltype(&::__xmlStructuredErrorContext) structuredErrorContextSlot = nullptr;

    // Trees.
    decltype(&::xmlFree) xmlFree = nullptr;
    decltype(&::xmlFreeDoc) xmlFreeDoc = nullptr;
    decltype(&::xmlFreeDtd) xmlFreeDtd = nullptr;
    decltype(&::xmlFreeNode) xmlFreeNode = nullptr;
    decltype(&::xmlFreeProp) xmlFreeProp = nullptr;
    decltype(&::xmlDocGetRootElement) xmlDocGetRootElement = nullptr;
    decltype(&::xmlNewNode) xmlNewNode = nullptr;
    decltype(&::xmlAddChild) xmlAddChild = nullptr;
    decltype(&::xmlUnlinkNode) xmlUnlinkNode = nullptr;
    decltype(&::xmlCopyDoc) xmlCopyDoc = nullptr;
    decltype(&::xmlDocCopyNode) xmlDocCopyNode = nullptr;
    decltype(&::xmlNodeGetContent) xmlNodeGetContent = nullptr;
    decltype(&::xmlNodeSetContent) xmlNodeSetContent = nullptr;
    decltype(&::xmlGetNodePath) xmlGetNodePath = nullptr;
    decltype(&::xmlHasNsProp) xmlHasNsProp = nullptr;
    decltype(&::xmlSearchNs) xmlSearchNs = nullptr;

    // Serialisation.
    decltype(&::xmlDocDumpFormatMemoryEnc) xmlDocDumpFormatMemoryEnc = nullptr;
    decltype(&::xmlBufferCreate) xmlBufferCreate = nullptr;
    decltype(&::xmlBufferFree) xmlBufferFree = nullptr;
    decltype(&::xmlBufferContent) xmlBufferContent = nullptr;
    decltype(&::xmlBufferLength) xmlBufferLength = nullptr;
    decltype(&::xmlNodeDump) xmlNodeDump = nullptr;

    // XPath.
    decltype(&::xmlXPathNewContext) xmlXPathNewContext = nullptr;
    decltype(&::xmlXPathFreeContext) xmlXPathFreeContext = nullptr;
    decltype(&::xmlXPathRegisterNs) xmlXPathRegisterNs = nullptr;
    decltype(&::xmlXPathEvalExpression) xmlXPathEvalExpression = nullptr;
    decltype(&::xmlXPathFreeObject) xmlXPathFreeObject = nullptr;
};

} // namespace pravon
