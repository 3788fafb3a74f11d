// The user's task lists for a test: the real evolution-data-server (its source registry and
// calendar factory, from their installed programs) on a session bus of the test's own
// (dbus-daemon with a configuration that starts only those two, on demand), with a temporary home
// and XDG folders for their files and settings in memory. start() points this process's session
// bus, home and XDG folders there, so it must run before anything touches the session bus; the
// services and the bus end with stop() (or the destructor), by the process ids the bus knows.
// What the task lists hold is read with the calendar client library directly.
//
// Either service can be made to hang instead, as on a session where the data server is broken:
// one that never starts (the bus starts a program that never takes the name, and gives a start
// as long as a desktop session's bus does), or one that takes its name and never answers (a
// connection of this process owns it and drops every call to it).
//
// The calendar factory can also be slow or broken at its start (it takes its name only after a
// while, or its first start exits at once), and be killed while it runs, as when it crashes: the
// bus starts it again on the next call.
//
// Test thread only; one per process at a time. Owns the bus process and the temporary folder.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <memory>

namespace pravon::test {

class PrivateTaskServer {
public:
    enum class Service {
        Real,        // the installed program, started on demand
        NeverStarts, // the bus starts a program that never takes the name
        Silent,      // the name is owned from the start; calls to it are never answered
        StartsLate,  // the installed program, started startDelaySeconds after the bus asks for it
        FailsFirstStart, // its first start exits at once with 1; the next starts the program
    };
    struct Options {
        Service registry = Service::Real;
        Service factory = Service::Real;
        int startDelaySeconds = 0;
    };

    PrivateTaskServer();
    ~PrivateTaskServer();
    PrivateTaskServer(const PrivateTaskServer &) = delete;
    PrivateTaskServer &operator=(const PrivateTaskServer &) = delete;

    // False with a reason when the bus could not be started.
    bool start(QString *error, const Options &options);
    bool start(QString *error);
    void stop();

    // True when the calendar factory holds its name on the bus.
    bool isFactoryRunning() const;
    // Ends the calendar factory and the backends it started (every peer of the bus but the source
    // registry) with SIGKILL; true once its name is free, within `timeoutMs`.
    bool killFactory(int timeoutMs = 60000);

    // Every to-do of the default task list as iCalendar text, by UID.
    QMap<QString, QString> storedToDos() const;
    // The date of a to-do's first absolute alarm, from its text (invalid when it has none).
    static QDateTime alarmOf(const QString &ical);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace pravon::test
