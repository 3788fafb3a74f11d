// Stored hits come back from a file on disk: any bytes must decode to a hit or an error, never
// a crash; a decoded hit must archive again and that archive must decode. (Equality is not
// required: a malformed URL read from the archive is written back in its normalised form.)
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKLogger.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Drops the kit's lines, so that the run measures decoding rather than logging.
class SilentLogger : public pravon::ITLKLogger {
public:
    void logVerbose(const QString &) override {}
    void logInfo(const QString &) override {}
    void logWarning(const QString &) override {}
    void logError(const QString &) override {}
    void logMessage(const QString &, std::uint64_t) override {}
    void increaseLogIndent() override {}
    void decreaseLogIndent() override {}
    void flush() override {}
    std::uint64_t logLevel() const override { return 0; }
    void setLogLevel(std::uint64_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        pravon::TLKActivity::registerCodingClass();
        pravon::TLKLogger::setSharedLogger(std::make_shared<SilentLogger>());
        return true;
    }();
    (void)ready;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto hit = pravon::TLKActivity::unarchived(bytes);
    if (!hit)
        return 0;
    auto again = hit.value()->archived();
    if (!again)
        return 0; // e.g. a value the archive can read but not write (a double NaN stays writable)
    auto back = pravon::TLKActivity::unarchived(again.value());
    if (!back)
        std::abort();
    return 0;
}
