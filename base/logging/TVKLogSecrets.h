// The process's secrets that no log line may carry: whoever holds a secret that outside text may
// echo (a plug-in's progress or error text, a server's message) registers it here, and the
// program's log writes every line through redacted() at its one final write, so that no log call
// anywhere, whatever door it came through, can put a registered secret into the log file or onto
// standard error.
//
// A secret stays registered for the rest of the process (lines queued before a holder lets go of
// it are still written later). Matching ignores case, as a secret of hexadecimal digits may be
// echoed in either case; a secret holding characters a URL escapes is also found percent-encoded
// (as it stands in a query or a form body). A text shorter than MinimumLength is not taken: it would blank
// out ordinary words.
//
// Threads: any thread; the registry is guarded by a lock of its own. Owns its copies of the
// secrets.
#pragma once

#include <QString>

namespace pravon {

class TVKLogSecrets {
public:
    // What a secret is replaced with.
    static inline const QString Redaction = QStringLiteral("<secret>");
    static constexpr qsizetype MinimumLength = 8;

    // Adds the secret (once; a repeated one is kept once). False, and nothing kept, for a text
    // shorter than MinimumLength.
    static bool registerSecret(const QString &secret);
    // The text with every registered secret replaced by Redaction.
    static QString redacted(const QString &text);
};

} // namespace pravon
