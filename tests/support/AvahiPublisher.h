// A service published by an avahi-publish child process (avahi-publish -s NAME TYPE PORT TXT...),
// for the tests that browse avahi-daemon inside the isolated network. Header-only; its users
// link pravon_platform_dispatch.
//
// Threads: made, waited on and ended on one thread, whose run loop waitEstablished() runs. Owns
// the child process: end() or the destructor sends SIGTERM to that process's own id (it then
// withdraws the service) and kills it when it does not finish.
#pragma once

#include "tests/support/RunLoopWait.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pravon::test {

class AvahiPublisher {
public:
    AvahiPublisher(const QString &name, const QString &type, int port, const QStringList &txt) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start("avahi-publish", QStringList{"-s", name, type, QString::number(port)} + txt);
    }
    // Any avahi-publish command line (an address record: -a -R HOST ADDRESS; a service on a
    // host of its own: -s -H HOST NAME TYPE PORT TXT...).
    explicit AvahiPublisher(const QStringList &arguments) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start("avahi-publish", arguments);
    }
    ~AvahiPublisher() { end(); }
    QByteArray output() const { return output_; }
    AvahiPublisher(const AvahiPublisher &) = delete;
    AvahiPublisher &operator=(const AvahiPublisher &) = delete;

    // Whether the daemon reported the service established within 30 seconds (its probing takes a
    // moment; a loaded machine may be slow at it).
    bool waitEstablished() {
        return spinUntil(
            [&] {
                process_.waitForReadyRead(10);
                output_ += process_.readAll();
                return output_.contains("Established");
            },
            std::chrono::seconds(30));
    }

    void end() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace pravon::test
