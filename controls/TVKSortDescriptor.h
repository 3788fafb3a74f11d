// One sort key of a list controller: the name of the value compared (read through the wrapper,
// "hash" compares the objects' hashes), its direction and whether strings ignore letter case.
// A plain value; any thread.
#pragma once

#include <QString>

namespace pravon {

struct TVKSortDescriptor {
    QString key;
    bool ascending = true;
    bool caseInsensitive = false;
};

} // namespace pravon
