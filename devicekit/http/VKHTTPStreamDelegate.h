// The four callbacks through which an HTTP stream reports its response. They come on the thread
// of the run loop the stream was opened in. A delegate must accept the response notice after the
// end (some transports only know the response once the body is complete).
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>

namespace pravon {

class IVKHTTPStream;

class VKHTTPStreamDelegate {
public:
    virtual ~VKHTTPStreamDelegate() = default;
    // The exchange failed (stream error domain; the local-file stream may report a URL-loading error).
    virtual void streamDidFailWithError(IVKHTTPStream &stream, const Error &error) = 0;
    // The final response is known: statusCode, responseHeader and authenticationRequest are set.
    virtual void streamDidReceiveResponse(IVKHTTPStream &stream) = 0;
    // The next bytes of the body, in order.
    virtual void streamDidReceiveData(IVKHTTPStream &stream, const QByteArray &data) = 0;
    // The response is complete.
    virtual void streamDidEnd(IVKHTTPStream &stream) = 0;
};

} // namespace pravon
