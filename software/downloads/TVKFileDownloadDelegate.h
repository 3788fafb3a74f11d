// What a download with fallback sources reports, in this order; every method defaults to doing
// nothing. A caller knows the download as a whole has failed when didFail comes for the last
// source (index + 1 equals the number of sources) or when it set `stop` itself.
#pragma once

#include "platform/foundation/Error.h"

#include <QUrl>
#include <optional>

namespace pravon {

class TVKFileDownload;

class TVKFileDownloadDelegate {
public:
    virtual ~TVKFileDownloadDelegate() = default;
    virtual void fileDownloadDidReceiveResponse(TVKFileDownload &, const QUrl & /*sourceURL*/) {}
    // The running byte count of the current source.
    virtual void fileDownloadDidReceiveDataOfLength(TVKFileDownload &, quint64 /*length*/, const QUrl & /*sourceURL*/) {}
    virtual void fileDownloadDidCreateDestination(TVKFileDownload &, const QUrl & /*fileURL*/, const QUrl & /*sourceURL*/) {}
    virtual void fileDownloadDidFinish(TVKFileDownload &, const QUrl & /*sourceURL*/, const QUrl & /*location*/) {}
    // `stop` is false on entry; setting it forbids trying further sources.
    virtual void fileDownloadDidFail(TVKFileDownload &, const std::optional<Error> & /*error*/, int /*sourceIndex*/,
                                     bool & /*stop*/) {}
};

} // namespace pravon
