// The process's secrets that no log may carry: whoever holds a secret that outside text may echo
// (a pass phrase, a plug-in's progress or error text, a server's message, a request a stream
// reports) registers it here, and every log writes what it writes through redacted() at its one
// final write: the program's log (every log door ends at its line writer), the kit's system log
// and the USB trace of the bytes devices sent.
//
// A secret is found in the forms it travels in, not only as it is. Each of its characters may
// stand as it is (in either case), percent-encoded (each UTF-8 byte as %HH, in either case; a
// blank also as "+"), or JSON-escaped (\uHHHH in either case, UTF-16 surrogates for a character
// beyond them, and the short escapes \" \\ \/ \b \f \n \r \t), each character in a form of its
// own: a form body that encodes only some characters, or JSON that escapes only "/", is found
// as well as one encoded throughout. Besides: the hexadecimal digits of its UTF-8 bytes in either
// case (a wireless profile's pass phrase), base64 of it and of "id:secret" when an identity goes
// with it (as HTTP Basic credentials carry it), and base64 of a longer text that holds it
// somewhere: the secret's own characters in that depend only on where it starts modulo three
// bytes, so the three runs that lie wholly inside it are found too, in the standard and the URL
// alphabet.
//
// A form is replaced when it is at least MinimumLength bytes long, whatever the length of the
// secret: a short key's longer forms (its hex digits, its base64) are replaced even where the key
// itself, too short to tell from ordinary words, is not. Each registered secret is matched by
// one regular expression of all its forms, built from the secret's bytes each escaped (none acts
// as the pattern's syntax), over bytes each read as one character; a secret too long for one
// (some hundreds of characters) is matched in overlapping pieces of each form, and finds that
// overlap or meet are replaced as one.
//
// A secret stays registered for the rest of the process (lines queued before a holder lets go of
// it are still written later). Threads: any thread; the registry is guarded by a lock of its own
// and replaced, never changed, so a writer matches with the set it took. Owns its copies of the
// secrets.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <utility>

namespace pravon {

class LogSecrets {
public:
    // What a secret is replaced with.
    static inline const QString Redaction = QStringLiteral("<secret>");
    // The shortest form replaced, in bytes of its UTF-8 text: five is the shortest Wi-Fi key (a
    // 40-bit WEP key as text; a WPA pass phrase has at least eight); anything shorter would blank
    // out ordinary words.
    static constexpr qsizetype MinimumLength = 5;

    // Adds the secret in every form it travels in (once; a repeated one is kept once);
    // `identity`, when given, is the name that goes with it ("id:secret" in base64). False, and
    // nothing kept, for an empty secret.
    static bool registerSecret(const QString &secret, const QString &identity = {});
    // The text with every registered secret, in any of its forms, replaced by Redaction.
    static QString redacted(const QString &text);
    // The same for bytes: UTF-8 text, or whatever a device sent.
    static QByteArray redactedBytes(QByteArrayView bytes);
    // Where registered secrets lie in the bytes: ascending, disjoint [begin, end) ranges.
    static QList<std::pair<qsizetype, qsizetype>> find(QByteArrayView bytes);
    // The most bytes one form of a registered secret can take (0 while none is registered): a
    // writer that redacts a stream piece by piece holds back that many of its last bytes.
    static qsizetype longestForm();
};

} // namespace pravon
