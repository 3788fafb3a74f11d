// Reduces the PPD of a queue that another computer shares to the keywords a local queue needs:
// the file's identification, the device's properties, the options it declares (with their
// choices, defaults, order and constraints) and the page geometry. Everything else goes, above
// all every keyword that names a program, a file or a folder of the other computer (filters,
// port monitors, auto-setup and utility tools, icons, profiles, inclusions), including options
// declared under such names. An entry whose quoted value runs over several lines is kept or
// dropped whole, and so is an entry that holds a control character other than TAB, which the
// print server's reader would not read as it is written. Class operations only; any thread.
#pragma once

#include <QString>

namespace pravon {

class TVKRemotePPDFilter {
public:
    static QString keepQueueKeywords(const QString &PPDContent);
    // Whether a keyword may stand in a local queue's PPD taken from another computer; the
    // options are those the PPD declares.
    static bool isAllowedOptionName(const QString &name);
};

} // namespace pravon
