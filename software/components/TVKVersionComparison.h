// The dotted-version rule of the software components: versions are texts of parts separated by
// ".", each read as a whole number (optional leading white space and sign, then the leading
// digits; a part without digits reads 0). Parts compare as numbers of any length (no overflow),
// from the first; when the shorter list's parts all match, the longer list is the higher one.
// A null QString stands for "no version". Stateless; any thread.
#pragma once

#include <QString>

namespace pravon {

class TVKVersionComparison {
public:
    // -1, 0 or 1 as `a` is lower than, equal to or higher than `b`. Both null: 0; only `a`
    // null: -1; only `b` null: 1.
    static int compareVersion(const QString &a, const QString &b);

    // The Debian package version rule (dpkg's): "[epoch:]upstream[-revision]"; the epoch compares
    // as a number, upstream and revision part by part, where runs of digits compare as numbers and
    // other runs character by character, letters before other characters and "~" before anything,
    // even the end. For the versions of installed and offered packages. Null as above.
    static int compareDebianVersion(const QString &a, const QString &b);
};

} // namespace pravon
