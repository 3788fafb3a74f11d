// The analytics kit's two failure hooks, both off unless a program switches them on (Pravon
// does not): a process-wide handler of uncaught exceptions (std::set_terminate; it remembers the
// handler that was current before it and gives it back when switched off) and a per-thread
// assertion handler that reports every failed TLK_ASSERT of its thread. Both turn the failure
// into an exception hit of the shared client and send it to every tracker of the client; an
// uncaught exception also closes the client. An assertion on a thread without the kit's handler
// is logged and throws TLKAssertionFailure, as does one reported by a handler set to raise.
//
// Threads: the hooks run on the thread where the failure happened; switching the uncaught-
// exception hook is meant for start-up (no lock); a thread's assertion handler is touched by
// that thread only. Owns: the hook's installation state and each thread's handler.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>

namespace pravon {

class TLKActivity;
class TLKClient;

// What a failed assertion raises.
class TLKAssertionFailure : public std::logic_error {
public:
    TLKAssertionFailure() : std::logic_error("Assertion failure") {}
};

class TLKExceptionReporting {
public:
    // Whether the current terminate handler is the kit's.
    static bool tracksUnhandledExceptions();
    static void setTracksUnhandledExceptions(bool enabled);

    // An uncaught exception: a fatal exception hit to every tracker, then the client closes.
    static void handleUncaughtException(TLKClient &client, std::exception_ptr exception);
    // A failed assertion: an exception hit (fatal when it throws) to every tracker; the client
    // stays open. The file is named without its folders.
    static void assertFailureInMethod(TLKClient &client, const QString &className, const QString &method,
                                      bool throws, const QString &file, std::int64_t line, const QString &message);
    static void assertFailureInFunction(TLKClient &client, const QString &function, bool throws, const QString &file,
                                        std::int64_t line, const QString &message);
    // The exception hit for the client's analytics service; none for a closed client or a
    // service without one.
    static std::shared_ptr<TLKActivity> createExceptionActivity(TLKClient &client, const QString &description,
                                                                bool fatal);
    // The text an uncaught exception is reported with.
    static QString describe(std::exception_ptr exception);
};

// The kit's per-thread assertion handler.
class TLKAssertionHandler {
public:
    explicit TLKAssertionHandler(bool raiseExceptions);
    ~TLKAssertionHandler();
    TLKAssertionHandler(const TLKAssertionHandler &) = delete;
    TLKAssertionHandler &operator=(const TLKAssertionHandler &) = delete;

    bool raiseExceptions() const { return raiseExceptions_; }
    void setRaiseExceptions(bool raise) { raiseExceptions_ = raise; }

    // Reports to the shared client, then throws TLKAssertionFailure when raising.
    void handleFailureInMethod(const QString &className, const QString &method, const QString &file,
                               std::int64_t line, const QString &message);
    void handleFailureInFunction(const QString &function, const QString &file, std::int64_t line,
                                 const QString &message);

    // The calling thread's handler.
    static bool postsAssertion();
    static void setPostsAssertion(bool post, bool raise);
    // Where TLK_ASSERT reports: the thread's handler, else a log line and TLKAssertionFailure.
    static void failInFunction(const char *function, const char *file, std::int64_t line, const QString &message);

private:
    bool raiseExceptions_;
};

} // namespace pravon

// A kit assertion: on failure reported through the calling thread's assertion handler.
#define TLK_ASSERT(condition, message)                                                                             \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            ::pravon::TLKAssertionHandler::failInFunction(__func__, __FILE__, __LINE__, (message));                \
    } while (0)
