// A result that keeps both the XML document of a response body and the response header fields
// (for requests that need header fields such as a location or an entity tag).
// Thread: made on the access operation's thread, then used by one thread at a time.
#pragma once

#include "devicekit/vesk/IVKVeskResultHeaderReceiver.h"
#include "devicekit/xml/VKXMLDocument.h"

namespace pravon {

class VKPostcardDocument : public VKObject, public IVKVeskResultHeaderReceiver {
    VK_DECLARE_CLASS()
public:
    // A postcard for any data (null for null data); its document is null when the data is not XML.
    static std::shared_ptr<VKPostcardDocument> documentWithData(const QByteArray &data);

    const VKXMLDocumentPtr &XMLDocument() const { return document_; }
    const VKHTTPHeaderFields &header() const { return header_; }
    void setHeader(const VKHTTPHeaderFields &header) override { header_ = header; }
    // A new postcard from the XML data of a copy of the document, with a copy of the header;
    // null without a document.
    std::shared_ptr<VKPostcardDocument> copy() const;

private:
    VKXMLDocumentPtr document_;
    VKHTTPHeaderFields header_;
};

} // namespace pravon
