// Raw response bytes into the response accumulator (and its chunked-body parser), split at
// places the input chooses: the first byte picks the piece size. Checks that a finished body is
// never longer than what was fed, and that nothing is accepted after the end.
#include "devicekit/http/VKHTTPResponseAccumulator.h"

#include <cstdint>
#include <cstdlib>

using namespace pravon;

namespace {
struct Sink : VKHTTPResponseAccumulatorDelegate {
    int finished = 0;
    int failed = 0;
    void accumulatorDidFinishParsingHeader(VKHTTPResponseAccumulator &) override {}
    void accumulatorDidFinishParsingBody(VKHTTPResponseAccumulator &) override { ++finished; }
    void accumulatorHeaderDidFailParsingWithError(VKHTTPResponseAccumulator &, const Error &) override { ++failed; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const size_t piece = (data[0] % 64) + 1;
    const bool head = data[1] & 1;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    Sink sink;
    VKHTTPResponseAccumulator acc(VKHTTPMessage::makeRequest(head ? "HEAD" : "GET", QUrl("http://d/")), &sink);
    for (qsizetype i = 0; i < bytes.size() && sink.failed == 0; i += qsizetype(piece))
        acc.appendData(bytes.sliced(i, std::min<qsizetype>(qsizetype(piece), bytes.size() - i)));
    if (sink.failed == 0)
        acc.appendEndOfData();
    if (acc.body().size() > bytes.size() || sink.finished > 1 || (sink.finished && sink.failed))
        abort();
    if (!acc.isWaitingForData() && acc.appendData("x"))
        abort();
    return 0;
}
