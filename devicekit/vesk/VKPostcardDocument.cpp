/*
 * Wraps a response body, parsed as XML where possible, so that response header fields can be kept
 * with it; the class registers a factory through which Vesk requests make it as their result.
 */
#include "devicekit/vesk/VKPostcardDocument.h"

namespace pravon {

const VKClass &VKPostcardDocument::staticClass() {
    static VKClass cls(QStringLiteral("VKPostcardDocument"), &VKObject::staticClass());
    static const VKClass &done =
        cls.setResultFactory([](const VKClass &, const QByteArray &data) -> Result<VKObjectPtr> {
               return VKObjectPtr(documentWithData(data));
           })
            .registered();
    return done;
}

std::shared_ptr<VKPostcardDocument> VKPostcardDocument::documentWithData(const QByteArray &data) {
    // Only null data is refused; an empty body still gives a postcard.
    if (data.isNull())
        return nullptr;
    auto postcard = std::make_shared<VKPostcardDocument>();
    if (auto document = VKXMLDocument::documentWithData(data))
        postcard->document_ = document.value();
    return postcard;
}

std::shared_ptr<VKPostcardDocument> VKPostcardDocument::copy() const {
    if (!document_)
        return nullptr;
    auto copied = std::dynamic_pointer_cast<VKXMLDocument>(document_->copy());
    // QByteArray("") is empty but not null, so documentWithData() still returns a postcard to take
    // the header.
    auto postcard = documentWithData(copied ? copied->XMLData() : QByteArray(""));
    postcard->header_ = header_;
    return postcard;
}

} // namespace pravon
