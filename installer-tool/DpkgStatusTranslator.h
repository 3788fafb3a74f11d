// Turns the package tool's output into what Pakrun relays: dpkg writes its machine-readable
// status lines ("--status-fd 1") among its output; each status step of the package becomes a
// progress line of the installer's form ("installer:%50.0"), the other status lines are dropped,
// and every other line passes unchanged. The progress lines are Pakrun's own texts, apart from
// the lines it relays (which the package's scripts write, and which may look like progress), so
// that only they move the progress. Works on whole lines: a line the pipe cut waits for its end
// (or for finish()). Pure text; no I/O.
// A plain value; one thread.
#pragma once

#include <QByteArray>
#include <QList>

namespace pravon {

class DpkgStatusTranslator {
public:
    // What is ready to send: relayed lines of the tool's (consecutive ones together), or one
    // progress line of Pakrun's own.
    struct Piece {
        QByteArray bytes;
        bool progress = false;
        bool operator==(const Piece &) const = default;
    };
    // Takes the next piece of output; answers what is ready, in order.
    QList<Piece> translate(const QByteArray &piece);
    // Answers the rest (an unfinished last line, relayed as it is).
    QList<Piece> finish();

    // The progress in percent a status line stands for: -1 for a status line that stands for none,
    // -2 for a line that is no status line.
    static int progressOfLine(const QByteArray &line);

private:
    QByteArray pending_;
    int lastProgress_ = -1;
};

} // namespace pravon
