/*
 * Turns uncaught exceptions and failed assertions into exception hits and hands them to the
 * client's trackers. Uncaught exceptions arrive through a process-wide terminate handler that
 * setTracksUnhandledExceptions() installs and removes; unless the client has opted out, it reports
 * the exception and closes the client, and then it aborts. failInFunction() passes a failed
 * assertion to the calling thread's handler if one is set, and otherwise logs it and throws. Both
 * routes get their hit from createExceptionActivity(), and nothing is sent when it has none for
 * the analytics type.
 */
#include "analytics/kit/TLKExceptionReporting.h"

#include "analytics/kit/ITLKTracker.h"
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKClient.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKLogger.h"

#include <QFileInfo>
#include <cstdlib>

namespace pravon {

namespace {

const QString ReportingClassName = QStringLiteral("TLKClient");
const QString HandlerClassName = QStringLiteral("TLKAssertionHandler");

void logLine(TLKLogger::Tag tag, const QString &className, const void *receiver, int line, const QString &message) {
    TLK_LOG(TLKLogger::log(tag, className, receiver, line, message));
}

// The uncaught-exception hook's state: the handler current before the kit's, and whether the
// kit ever installed its own.
std::terminate_handler previousHandler = nullptr;
bool installedOnce = false;

// A terminate handler must not return, so both paths end in abort(). std::current_exception()
// still gives the uncaught exception here, and is null if terminate was called with none active.
[[noreturn]] void TLKUncaughtExceptionHandler() {
    auto client = TLKClient::sharedClient();
    if (client->optOut()) {
        if (auto logger = TLKLogger::sharedLogger(); logger->takesLevel(3))
            logger->logMessage(
                QStringLiteral("<DEBUG> [TLKUncaughtExceptionHandler]:%1 Ignore uncaught exception. Opt out.")
                    .arg(__LINE__),
                3);
    } else {
        TLKExceptionReporting::handleUncaughtException(*client, std::current_exception());
    }
    std::abort();
}

// A null hit means the analytics type has no exception hit. The trackers are all handed the same
// hit object.
void sendToEveryTracker(TLKClient &client, const std::shared_ptr<TLKActivity> &hit) {
    if (!hit)
        return;
    // The result is dropped: the call is made for its effect on the client, before trackers() is
    // read.
    client.defaultTracker();
    for (const auto &tracker : client.trackers())
        tracker->sendActivity(hit);
}

// Each thread has its own handler, so turning assertion posting on in one thread leaves the others
// as they were. It is destroyed when its thread ends.
thread_local std::unique_ptr<TLKAssertionHandler> threadHandler;

} // namespace

// Asks the runtime and keeps no flag, so it reads false once other code has set a terminate
// handler over this one.
bool TLKExceptionReporting::tracksUnhandledExceptions() {
    return std::get_terminate() == &TLKUncaughtExceptionHandler;
}

void TLKExceptionReporting::setTracksUnhandledExceptions(bool enabled) {
    logLine(TLKLogger::Tag::Info, ReportingClassName, nullptr, __LINE__,
            QStringLiteral("%1 tracking unhandled exceptions").arg(enabled ? "Enable" : "Disable"));
    const std::terminate_handler current = std::get_terminate();
    if (enabled) {
        // Without this return a second enable would save the kit's own handler as previousHandler,
        // and disabling would then put it back instead of removing it.
        if (current == &TLKUncaughtExceptionHandler)
            return;
        previousHandler = current;
        installedOnce = true;
        logLine(TLKLogger::Tag::Debug, ReportingClassName, nullptr, __LINE__,
                QStringLiteral("Install uncaught assertion handler"));
        std::set_terminate(&TLKUncaughtExceptionHandler);
        return;
    }
    // With handler H active, enabling saves H and disabling restores H. If other code replaced the
    // kit's handler in between, disabling leaves that newer handler in place.
    if (installedOnce && current == &TLKUncaughtExceptionHandler) {
        logLine(TLKLogger::Tag::Debug, ReportingClassName, nullptr, __LINE__,
                QStringLiteral("Uninstall uncaught assertion handler"));
        // None before: the runtime's default (std::set_terminate(nullptr) restores it).
        std::set_terminate(previousHandler);
    }
}

QString TLKExceptionReporting::describe(std::exception_ptr exception) {
    if (!exception)
        return QStringLiteral("terminate called without an active exception");
    try {
        // An exception_ptr cannot be inspected directly, so it is rethrown and caught by type
        // right here.
        std::rethrow_exception(exception);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// The trackers get the hit, marked fatal, before the client is closed.
void TLKExceptionReporting::handleUncaughtException(TLKClient &client, std::exception_ptr exception) {
    const QString description = describe(exception);
    logLine(TLKLogger::Tag::Info, ReportingClassName, &client, __LINE__,
            QStringLiteral("Handle uncaught exception {%1}").arg(description));
    sendToEveryTracker(client, createExceptionActivity(client, description, true));
    client.close();
}

void TLKExceptionReporting::assertFailureInMethod(TLKClient &client, const QString &className, const QString &method,
                                                  bool throws, const QString &file, std::int64_t line,
                                                  const QString &message) {
    const QString description = QStringLiteral("Assertion failure in -[%1 %2], %3:%4")
                                    .arg(className, method, QFileInfo(file).fileName(), QString::number(line));
    logLine(TLKLogger::Tag::Info, ReportingClassName, &client, __LINE__,
            QStringLiteral("Handle assertion failure in method {%1, %2}").arg(message, description));
    sendToEveryTracker(client, createExceptionActivity(client, description, throws));
}

void TLKExceptionReporting::assertFailureInFunction(TLKClient &client, const QString &function, bool throws,
                                                    const QString &file, std::int64_t line, const QString &message) {
    const QString description = QStringLiteral("Assertion failure in %1(), %2:%3")
                                    .arg(function, QFileInfo(file).fileName(), QString::number(line));
    logLine(TLKLogger::Tag::Info, ReportingClassName, &client, __LINE__,
            QStringLiteral("Handle assertion failure in function {%1, %2}").arg(message, description));
    sendToEveryTracker(client, createExceptionActivity(client, description, throws));
}

// Without a configuration the type is a null string, which matches no service and so gives
// nullptr.
std::shared_ptr<TLKActivity> TLKExceptionReporting::createExceptionActivity(TLKClient &client,
                                                                            const QString &description, bool fatal) {
    const auto config = client.config();
    const QString type = config ? config->analyticsType() : QString();
    if (type == TLKConfig::GoogleAnalyticsType)
        return TLKActivity::googleAnalyticsExceptionActivity(description, fatal);
    logLine(TLKLogger::Tag::Debug, ReportingClassName, &client, __LINE__,
            QStringLiteral("No specific activity exception found for analytics type %1").arg(type));
    return nullptr;
}

TLKAssertionHandler::TLKAssertionHandler(bool raiseExceptions) : raiseExceptions_(raiseExceptions) {
    logLine(TLKLogger::Tag::Debug, HandlerClassName, this, __LINE__,
            QStringLiteral("Init {raise: %1}").arg(raiseExceptions ? 1 : 0));
}

TLKAssertionHandler::~TLKAssertionHandler() {
    logLine(TLKLogger::Tag::Debug, HandlerClassName, this, __LINE__, QStringLiteral("Dealloc"));
}

// Reports first, since nothing after the throw would run. With raising off it returns, and the
// caller goes on past the failed assertion.
void TLKAssertionHandler::handleFailureInMethod(const QString &className, const QString &method, const QString &file,
                                                std::int64_t line, const QString &message) {
    TLKExceptionReporting::assertFailureInMethod(*TLKClient::sharedClient(), className, method, raiseExceptions_, file,
                                                 line, message);
    if (raiseExceptions_)
        throw TLKAssertionFailure();
}

void TLKAssertionHandler::handleFailureInFunction(const QString &function, const QString &file, std::int64_t line,
                                                  const QString &message) {
    TLKExceptionReporting::assertFailureInFunction(*TLKClient::sharedClient(), function, raiseExceptions_, file, line,
                                                   message);
    if (raiseExceptions_)
        throw TLKAssertionFailure();
}

bool TLKAssertionHandler::postsAssertion() { return threadHandler != nullptr; }

void TLKAssertionHandler::setPostsAssertion(bool post, bool raise) {
    if (post) {
        logLine(TLKLogger::Tag::Debug, HandlerClassName, nullptr, __LINE__,
                QStringLiteral("Set post assertion {raise: %1}").arg(raise ? 1 : 0));
        // Replaces a handler this thread already has. The new one is built before the old one is
        // destroyed, so its Init line is logged ahead of the old one's Dealloc.
        threadHandler = std::make_unique<TLKAssertionHandler>(raise);
    } else if (threadHandler) {
        logLine(TLKLogger::Tag::Debug, HandlerClassName, nullptr, __LINE__, QStringLiteral("Clear post assertion"));
        threadHandler.reset();
    }
}

// Returns normally only when this thread's handler was set with raise false. With raise true, or
// with no handler, it ends in a TLKAssertionFailure, and without a handler no hit is sent.
void TLKAssertionHandler::failInFunction(const char *function, const char *file, std::int64_t line,
                                         const QString &message) {
    if (threadHandler) {
        threadHandler->handleFailureInFunction(QString::fromUtf8(function), QString::fromUtf8(file), line, message);
        return;
    }
    logLine(TLKLogger::Tag::Error, HandlerClassName, nullptr, __LINE__,
            QStringLiteral("Assertion failure in %1(), %2:%3: %4")
                .arg(QString::fromUtf8(function), QFileInfo(QString::fromUtf8(file)).fileName(),
                     QString::number(line), message));
    throw TLKAssertionFailure();
}

} // namespace pravon
