// The words for the status with which the local print server turned a request away
// (TVKPrintServerRefusal): one sentence or two for each, the same on every screen that tells it
// (the connect screen's queue work, the test page's job). A status without words of its own is
// named by its keyword beside words, never alone. Plain functions; any thread.
#pragma once

#include "printqueues/failure/TVKPrintQueueFailure.h"

#include <QString>

namespace pravon {

class TVKPrintServerWords {
public:
    // Empty for None. `keyword` is the status's registered keyword (or "0x" and its number);
    // anything else is not named.
    static QString refusal(TVKPrintServerRefusal refusal, const QString &keyword);
    // What the user can do about a refusal, where there is something (a queue that does not
    // accept jobs: enable it); empty otherwise. Said also after the server's own words.
    static QString advice(TVKPrintServerRefusal refusal);
};

} // namespace pravon
