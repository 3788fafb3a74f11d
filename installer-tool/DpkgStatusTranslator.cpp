/*
 * Splits a byte stream at newlines and sorts each line by the code progressOfLine() gives it.
 * translate() keeps the unfinished tail in pending_ and the highest percentage sent in
 * lastProgress_, so pieces must arrive in order. finish() comes after the last piece and empties
 * that tail.
 */
#include "installer-tool/DpkgStatusTranslator.h"

#include <QList>

namespace pravon {

namespace {

struct StatusStep {
    const char *state;
    int progress;
};

// The states dpkg passes through while it installs one package, in order.
constexpr StatusStep kSteps[] = {
    {"half-installed", 25},
    {"unpacked", 50},
    {"half-configured", 75},
    {"triggers-awaited", 90},
    {"triggers-pending", 90},
    {"installed", 100},
};

} // namespace

int DpkgStatusTranslator::progressOfLine(const QByteArray &line) {
    // "status: <package>: <state>", "status: <file>: conffile-prompt ...", "processing: <stage>: <target>",
    // "status: <package>: error: <text>".
    if (line.startsWith("processing: "))
        return -1;
    if (!line.startsWith("status: "))
        return -2;
    const QList<QByteArray> fields = line.mid(8).split(':');
    // "demo: unpacked" splits into two fields, and the second, trimmed, gives 50; "demo: error:
    // text" splits into three and gives -1.
    if (fields.size() != 2)
        return -1;
    const QByteArray state = fields.at(1).trimmed();
    for (const StatusStep &step : kSteps)
        if (state == step.state)
            return step.progress;
    return -1;
}

QList<DpkgStatusTranslator::Piece> DpkgStatusTranslator::translate(const QByteArray &piece) {
    pending_ += piece;
    QList<Piece> ready;
    const auto relay = [&ready](const QByteArray &bytes) {
        if (!ready.isEmpty() && !ready.last().progress)
            ready.last().bytes += bytes;
        else
            ready.append(Piece{bytes, false});
    };
    qsizetype start = 0;
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n', start)) {
        const QByteArray line = pending_.mid(start, end - start);
        start = end + 1;
        // A result of -1 never exceeds lastProgress_, which starts at -1, so such a line matches
        // neither branch and is dropped.
        const int progress = progressOfLine(line);
        if (progress == -2) {
            relay(line + '\n');
        } else if (progress > lastProgress_) {
            // Progress only rises: a state dpkg goes back through (triggers) is not reported.
            lastProgress_ = progress;
            ready.append(Piece{"installer:%" + QByteArray::number(progress) + ".0\n", true});
        }
    }
    // Here start is just past the last newline, or 0 when there was none, so only whole lines
    // leave the buffer.
    pending_.remove(0, start);
    return ready;
}

QList<DpkgStatusTranslator::Piece> DpkgStatusTranslator::finish() {
    QByteArray rest = pending_;
    pending_.clear();
    // A status line lacking its newline still goes through translate(), which keeps progress
    // rising; pending_ is cleared first so the text is not doubled.
    if (progressOfLine(rest) != -2)
        return translate(rest + '\n');
    if (rest.isEmpty())
        return {};
    return {Piece{rest, false}};
}

} // namespace pravon
