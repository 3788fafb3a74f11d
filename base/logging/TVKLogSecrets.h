// The process's secrets that no log line may carry: whoever holds a secret that outside text may
// echo (a plug-in's progress or error text, a server's message, a request a stream reports)
// registers it here, and the program's log writes every line through redacted() at its one final
// write, so that no log call anywhere, whatever door it came through, can put a registered secret
// into the log file or onto standard error.
//
// A secret is found in the forms it travels in, not only as it is: percent-encoded (a URL's
// query, a form body, with "+" for a blank as well), as hexadecimal digits of its UTF-8 bytes (a
// wireless profile's pass phrase), in base64 (of the secret, and of "id:secret" when an identity
// goes with it, as HTTP Basic credentials carry it) and JSON-escaped. Base64 of a longer text
// that holds the secret somewhere is found too: the secret's own characters in it depend only on
// where it starts modulo three bytes, so the three runs that lie wholly inside the secret are
// registered, in the standard and the URL alphabet.
//
// A secret stays registered for the rest of the process (lines queued before a holder lets go of
// it are still written later). Matching ignores case, as a secret of hexadecimal digits may be
// echoed in either case. A secret shorter than MinimumLength is not taken: it would blank out
// ordinary words; neither is a derived form that short.
//
// Threads: any thread; the registry is guarded by a lock of its own. Owns its copies of the
// secrets.
#pragma once

#include <QString>
#include <QStringList>

namespace pravon {

class TVKLogSecrets {
public:
    // What a secret is replaced with.
    static inline const QString Redaction = QStringLiteral("<secret>");
    static constexpr qsizetype MinimumLength = 8;

    // Adds the secret in every form it travels in (once; a repeated one is kept once);
    // `identity`, when given, is the name that goes with it ("id:secret" in base64). False, and
    // nothing kept, for a secret shorter than MinimumLength.
    static bool registerSecret(const QString &secret, const QString &identity = {});
    // The text with every registered secret, in any of its forms, replaced by Redaction.
    static QString redacted(const QString &text);
    // The forms registerSecret() takes for the secret, longest first.
    static QStringList formsOf(const QString &secret, const QString &identity = {});
};

} // namespace pravon
