// Turns the package tool's output into what Pakrun relays: dpkg writes its machine-readable
// status lines ("--status-fd 1") among its output; each status step of the package becomes a
// progress line of the installer's form ("installer:%50.0"), the other status lines are dropped,
// and every other line passes unchanged. Works on whole lines: a line the pipe cut waits for its
// end (or for finish()). Pure text; no I/O.
// A plain value; one thread.
#pragma once

#include <QByteArray>

namespace pravon {

class DpkgStatusTranslator {
public:
    // Takes the next piece of output; answers what is ready to relay.
    QByteArray translate(const QByteArray &piece);
    // Answers the rest (an unfinished last line, passed as it is).
    QByteArray finish();

    // The progress in percent a status line stands for: -1 for a status line that stands for none,
    // -2 for a line that is no status line.
    static int progressOfLine(const QByteArray &line);

private:
    QByteArray pending_;
    int lastProgress_ = -1;
};

} // namespace pravon
