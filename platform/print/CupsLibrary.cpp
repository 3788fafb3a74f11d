#include "platform/print/CupsLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace pravon {

namespace {

int giveUp(http_t *, void *) {
    return 0;
}

} // namespace

CupsHttpPtr CupsLibrary::connect(const QString &host, int port, Seconds timeout) const {
    const QByteArray h = host.toUtf8();
    http_t *http = httpConnect2(h.constData(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                static_cast<int>(timeout.count() * 1000), nullptr);
    if (http)
        httpSetTimeout(http, timeout.count(), giveUp, nullptr);
    return CupsHttpPtr(http, CupsHttpCloser{this});
}

const Result<const CupsLibrary *> &CupsLibrary::load() {
    return loadLibraryTable<CupsLibrary>([](CupsLibrary &table) {
        SharedLibrary library(CupsLibrary::kSoname);
        library.resolve(table.httpConnect2, "httpConnect2");
        library.resolve(table.httpSetTimeout, "httpSetTimeout");
        library.resolve(table.httpClose, "httpClose");
        library.resolve(table.httpAssembleURIf, "httpAssembleURIf");

        library.resolve(table.ippNewRequest, "ippNewRequest");
        library.resolve(table.ippDelete, "ippDelete");
        library.resolve(table.ippAddString, "ippAddString");
        library.resolve(table.ippAddStrings, "ippAddStrings");
        library.resolve(table.ippAddInteger, "ippAddInteger");
        library.resolve(table.ippAddBoolean, "ippAddBoolean");
        library.resolve(table.ippFindAttribute, "ippFindAttribute");
        library.resolve(table.ippFirstAttribute, "ippFirstAttribute");
        library.resolve(table.ippNextAttribute, "ippNextAttribute");
        library.resolve(table.ippGetName, "ippGetName");
        library.resolve(table.ippGetGroupTag, "ippGetGroupTag");
        library.resolve(table.ippGetString, "ippGetString");
        library.resolve(table.ippGetInteger, "ippGetInteger");

        library.resolve(table.cupsDoRequest, "cupsDoRequest");
        library.resolve(table.cupsDoFileRequest, "cupsDoFileRequest");
        library.resolve(table.cupsDoAuthentication, "cupsDoAuthentication");
        library.resolve(table.cupsLastError, "cupsLastError");
        library.resolve(table.cupsLastErrorString, "cupsLastErrorString");
        library.resolve(table.cupsSetUser, "cupsSetUser");
        library.resolve(table.cupsSetPasswordCB2, "cupsSetPasswordCB2");
        library.resolve(table.cupsGetDests2, "cupsGetDests2");
        library.resolve(table.cupsGetNamedDest, "cupsGetNamedDest");
        library.resolve(table.cupsFreeDests, "cupsFreeDests");
        library.resolve(table.cupsCopyDestInfo, "cupsCopyDestInfo");
        library.resolve(table.cupsFreeDestInfo, "cupsFreeDestInfo");
        library.resolve(table.cupsGetDestMediaCount, "cupsGetDestMediaCount");
        library.resolve(table.cupsGetDestMediaByIndex, "cupsGetDestMediaByIndex");
        library.resolve(table.cupsLocalizeDestMedia, "cupsLocalizeDestMedia");
        library.resolve(table.cupsDoIORequest, "cupsDoIORequest");
        return library.error();
    });
}

} // namespace pravon
