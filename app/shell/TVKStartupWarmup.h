// Work every start needs before its first window is painted, done on a thread of its own while
// the main thread makes the application object and builds the window: the font configuration
// (read from the system's files and font caches, begun before the application object exists),
// then, once the application object exists, the font database (the system's fonts listed, which
// every text and the first screen's fonts need) and images of the program's own (decoded into
// the image cache, where the main thread finds them). Nothing here is needed for correctness: the
// main thread asks for the same things where it always did and finds them ready, or waits for
// them (each is guarded by its own lock); the warm-up only moves the work off the main thread.
//
// Main thread: made before the application object; applicationReady() once the application
// object exists; wait() (or destruction) before the application object is destroyed.
#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pravon {

class TVKStartupWarmup {
public:
    TVKStartupWarmup();
    ~TVKStartupWarmup();
    TVKStartupWarmup(const TVKStartupWarmup &) = delete;
    TVKStartupWarmup &operator=(const TVKStartupWarmup &) = delete;

    // The application object exists: the font database and `imageNames` (TVKImageNamed) next.
    void applicationReady(const QStringList &imageNames);
    // Until the warm-up has ended; without applicationReady() it ends after the font
    // configuration.
    void wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    // Set once: the images to decode once the application object exists, or none when the
    // warm-up is to end without touching the application's font database.
    std::optional<std::optional<QStringList>> next_;
    std::thread thread_;
};

} // namespace pravon
