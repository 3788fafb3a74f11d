#include "analytics/kit/TLKLogger.h"

#include "analytics/kit/TLKSystemLogger.h"
#include "devicekit/runloop/VKFormat.h"

#include <mutex>

namespace pravon {

namespace {

std::mutex &installedMutex() {
    static auto *mutex = new std::mutex; // never destroyed: kit objects may log during exit
    return *mutex;
}

std::shared_ptr<ITLKLogger> &installedLogger() {
    static auto *logger = new std::shared_ptr<ITLKLogger>;
    return *logger;
}

const char *tagFormat(TLKLogger::Tag tag) {
    switch (tag) {
    case TLKLogger::Tag::Debug:
        return "<DEBUG> [%@(%p)]:%zd %@";
    case TLKLogger::Tag::Info:
        return "<INFO> [%@(%p)]:%zd %@";
    case TLKLogger::Tag::Warning:
        return "<WARNING> [%@(%p)]:%zd %@";
    case TLKLogger::Tag::Error:
        return "<ERROR> [%@(%p)]:%zd %@";
    }
    return "<DEBUG> [%@(%p)]:%zd %@";
}

} // namespace

std::shared_ptr<ITLKLogger> TLKLogger::sharedLogger() {
    {
        std::lock_guard lock(installedMutex());
        if (installedLogger())
            return installedLogger();
    }
    return TLKSystemLogger::sharedLogger();
}

void TLKLogger::setSharedLogger(std::shared_ptr<ITLKLogger> logger) {
    std::lock_guard lock(installedMutex());
    installedLogger() = std::move(logger);
}

QString TLKLogger::taggedLine(Tag tag, const QString &className, const void *receiver, std::int64_t line,
                              const QString &message) {
    return VKFormat(tagFormat(tag), className, receiver, static_cast<long long>(line), message);
}

bool TLKLogger::isLogging() {
    return sharedLogger()->takesLevel(4);
}

void TLKLogger::log(Tag tag, const QString &className, const void *receiver, std::int64_t line,
                    const QString &message) {
    const auto logger = sharedLogger();
    if (logger->takesLevel(4))
        logger->logMessage(taggedLine(tag, className, receiver, line, message), 4);
}

TLKLogger::IndentScope::IndentScope() : logger_(TLKLogger::sharedLogger()) {
    logger_->increaseLogIndent();
}

TLKLogger::IndentScope::~IndentScope() {
    logger_->decreaseLogIndent();
}

} // namespace pravon
