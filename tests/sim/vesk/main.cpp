// vesk-sim: a simulated Vesk device on a loopback port, serving the documents of a folder.
//   vesk-sim [--root DIR] [--address 127.0.0.1] [--port 8601] [--auth basic|digest --user U
//            --password P [--realm R]] [--script FILE] [--pid-file FILE] [--tls]
// --script names a JSON file: [{"path": "/x", "method": "GET", "actions": [...]}, ...] (actions as
// for POST /vesk-sim/script). The device runs until it is terminated (SIGTERM or SIGINT); it is
// then stopped, which ends its announcer (avahi-publish), so that its name does not outlive it.
#include "tests/sim/vesk/VeskSimDevice.h"
#include "buildpaths/VeskSimPaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using pravon::test::VeskSimDevice;

namespace {

// Runs the simulated device as a command-line process: the options fill in a device object
// (documents, credentials, scripted answers) before it starts listening, and the event loop then
// serves until a signal comes. quitPipe, shared by the signal handler and main(), carries the
// request to end: the handler writes a byte to [1], a notifier on [0] sees it inside the event
// loop and quits the loop, and main() then stops the device. The pipe has to exist before the
// handler is installed, since both ends are -1 until then.
int quitPipe[2] = {-1, -1};

// A handler can interrupt the program anywhere, so it calls just write(), which is
// async-signal-safe; Qt calls have to wait for the event loop. errno is put back because the
// interrupted code may be about to read it.
extern "C" void onQuitSignal(int) {
    const int savedErrno = errno;
    const char byte = 0;
    // The write end is non-blocking: with the pipe full the write fails instead of hanging, and
    // nothing is lost, as the bytes already waiting ask for the same end.
    [[maybe_unused]] const ssize_t n = ::write(quitPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

// Returns 2 when there are no documents or the script file cannot be opened, 1 when listening or
// the pipe fails, and otherwise the event loop's status.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesk-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated Vesk device on a loopback port."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("root"), QStringLiteral("Folder of the device's documents."), QStringLiteral("dir"),
         QString::fromUtf8(pravon::buildpaths::veskSimDefaultRoot())},
        {QStringLiteral("address"), QStringLiteral("Loopback address to listen on."), QStringLiteral("address"),
         QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("port"),
         QString::number(VeskSimDevice::kDefaultPort)},
        {QStringLiteral("auth"), QStringLiteral("Require credentials: basic or digest."), QStringLiteral("scheme")},
        {QStringLiteral("user"), QStringLiteral("User name for --auth."), QStringLiteral("user")},
        {QStringLiteral("password"), QStringLiteral("Password for --auth."), QStringLiteral("password")},
        {QStringLiteral("realm"), QStringLiteral("Realm for --auth."), QStringLiteral("realm"),
         QStringLiteral("Vesk Device")},
        {QStringLiteral("script"), QStringLiteral("JSON file of scripted answers."), QStringLiteral("file")},
        {QStringLiteral("pid-file"), QStringLiteral("Write the process id here once listening."), QStringLiteral("file")},
        {QStringLiteral("tls"), QStringLiteral("Speak HTTPS with a self-signed certificate.")},
    });
    parser.process(app);

    VeskSimDevice device(parser.value(QStringLiteral("root")));
    if (device.documentCount() == 0) {
        std::fprintf(stderr, "vesk-sim: no documents in %s\n", qPrintable(parser.value(QStringLiteral("root"))));
        return 2;
    }
    // The other credential options have no effect without --auth. The scheme is lowered, so
    // "Digest" and "digest" select the same one.
    if (parser.isSet(QStringLiteral("auth"))) {
        VeskSimDevice::Auth auth;
        auth.scheme = parser.value(QStringLiteral("auth")).toLower();
        auth.user = parser.value(QStringLiteral("user"));
        auth.password = parser.value(QStringLiteral("password"));
        auth.realm = parser.value(QStringLiteral("realm"));
        device.setStartAuth(auth);
    }
    if (parser.isSet(QStringLiteral("script"))) {
        QFile file(parser.value(QStringLiteral("script")));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "vesk-sim: cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array()) {
            const QJsonObject object = entry.toObject();
            QList<VeskSimDevice::Action> actions;
            for (const QJsonValue &action : object.value(QStringLiteral("actions")).toArray())
                actions.append(VeskSimDevice::Action::fromJson(action.toObject()));
            // An entry without a method, or with one that is not a string, scripts GET.
            device.setScript(object.value(QStringLiteral("path")).toString(),
                             object.value(QStringLiteral("method")).toString(QStringLiteral("GET")), actions);
        }
    }
    const QHostAddress address(parser.value(QStringLiteral("address")));
    bool portOk = false;
    const quint16 port = quint16(parser.value(QStringLiteral("port")).toUInt(&portOk));
    // When the port is not a number, || skips start() and the device never tries to listen.
    if (!portOk || !device.start(address, port, parser.isSet(QStringLiteral("tls")))) {
        std::fprintf(stderr, "vesk-sim: cannot listen on %s port %s: %s\n", qPrintable(address.toString()),
                     qPrintable(parser.value(QStringLiteral("port"))), qPrintable(device.errorString()));
        return 1;
    }
    // A termination signal ends the event loop, so that the device is stopped as it ends.
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("vesk-sim: pipe");
        return 1;
    }
    // A signal that arrives before exec() is not lost: its byte waits in the pipe, and the
    // notifier fires once the loop runs.
    QSocketNotifier quitNotifier(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, [&quitNotifier] {
        // The byte is never read, so the descriptor stays readable; left enabled, the notifier
        // could fire again before the loop has ended.
        quitNotifier.setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGINT})
        ::sigaction(signalNumber, &action, nullptr);
    // Written after the device listens and the handlers are in place, so whoever waits for this
    // file can connect, or send SIGTERM and get an orderly stop, at once. The block closes the
    // file before the event loop starts.
    if (parser.isSet(QStringLiteral("pid-file"))) {
        QFile pidFile(parser.value(QStringLiteral("pid-file")));
        if (pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            pidFile.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    }
    std::printf("vesk-sim: serving %d documents on %s\n", device.documentCount(),
                qPrintable(device.baseURL().toString()));
    // Into a pipe or a file stdout is fully buffered, and a reader waiting for this line would not
    // see it while the device runs.
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    device.stop();
    return status;
}
