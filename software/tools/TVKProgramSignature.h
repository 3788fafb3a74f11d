// Where the detached signature of one of our programs lies, and its check.
//
// In a build tree the signature is "<program>.sig" beside the program. An installation keeps the
// signatures out of its program folders, which hold programs only: a program installed in one of
// them (`bin/` for Pravon, `libexec/pravon/` for Pakrun, below any prefix) has its signature in the
// installation's data folder, "<prefix>/lib/pravon/<program name>.sig". Which rule applies is
// decided by the program's folder alone, never by which file happens to exist, so a file put
// beside an installed program is never read as its signature.
//
// Stateless; any thread. verify() blocks (it reads the whole program).
#pragma once

#include "platform/foundation/Error.h"
#include "software/tools/TVKSignatureTrust.h"

#include <QString>

namespace pravon {

class TVKProgramSignature {
public:
    // The installation's program folders and its signature folder, relative to its prefix.
    static QString programsFolder();
    static QString toolsFolder();
    static QString signaturesFolder();

    // The prefix of the installation the program lies in ("/usr" for "/usr/bin/pravon"), or an
    // empty string when it lies in no installed program folder (a build tree). The path is taken
    // as given (an absolute, clean path such as /proc/<pid>/exe names is expected).
    static QString installationPrefix(const QString &programPath);
    // The program's detached signature: "<prefix>/lib/pravon/<name>.sig" for an installed
    // program, "<program>.sig" for any other.
    static QString signaturePath(const QString &programPath);
    // TVKDetachedSignature::verify with the program's signature (see there for the arguments and
    // the reasons of a rejection).
    static Result<QString> verify(const QString &programPath, const TVKSignatureTrust &trust,
                                  const QString &expectedOrigin = QString(),
                                  const QString &contentPath = QString());
};

} // namespace pravon
