// listing-sim: the simulated software-listing service as a program, for scripts/run and for
// trying the listing by hand inside the isolated network (tests/peers/isolated-net):
//   listing-sim [--port N] [--tls-port N] [--script FILE] [--file PATH]...
// FILE is JSON: {"scripts": [{"language": "en", "country": "us", "model": "QZ Model 400",
// "answer": "listing" | "not-supported" | "server-error" | "silence", "delayMs": 0,
// "components": [{"identifier", "version", "file", "identifierType", "type", "title"}]}],
// "default": {an answer as above}, "files": {"<name>": <size in bytes>}, "requestDelayMs": 0}.
// --file PATH serves that file's bytes under its own name (a real package and its signature, in
// place of a file of the script's given size of that name); it may be given several times.
// Prints its HTTP and HTTPS base URLs, one a line, then a line per listing request it is asked
// ("listing request: lc=<language> cc=<country> ModelName=<model>"), and serves until ended.
#include "tests/sim/listing/ListingSimService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("HTTP port on 127.0.0.1 (0: any)."), QStringLiteral("N"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("tls-port"), QStringLiteral("HTTPS port on 127.0.0.1 (0: any)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("script"), QStringLiteral("The answers, as JSON."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("file"), QStringLiteral("A file served with its bytes under its own name."),
                      QStringLiteral("PATH")});
    parser.process(app);
    bool ok = false, tlsOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    const uint tlsPort = parser.value(QStringLiteral("tls-port")).toUInt(&tlsOk);
    if (!ok || !tlsOk || port > 65535 || tlsPort > 65535) {
        std::fprintf(stderr, "listing-sim: bad port\n");
        return 2;
    }
    pravon::test::ListingSimService::Options options;
    options.port = quint16(port);
    options.tlsPort = quint16(tlsPort);
    options.requestObserver = [](const pravon::test::ListingSimService::ListingRequest &request) {
        std::printf("listing request: lc=%s cc=%s ModelName=%s\n", request.language.toUtf8().constData(),
                    request.country.toUtf8().constData(), request.model.toUtf8().constData());
        std::fflush(stdout);
    };
    pravon::test::ListingSimService service(options);
    if (parser.isSet(QStringLiteral("script"))) {
        QString error;
        if (!service.loadScriptFile(parser.value(QStringLiteral("script")), &error)) {
            std::fprintf(stderr, "listing-sim: %s\n", error.toUtf8().constData());
            return 2;
        }
    }
    for (const QString &path : parser.values(QStringLiteral("file"))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "listing-sim: cannot read %s: %s\n", path.toUtf8().constData(),
                         file.errorString().toUtf8().constData());
            return 2;
        }
        service.addFile(QFileInfo(path).fileName(), file.readAll());
    }
    if (!service.start()) {
        std::fprintf(stderr, "listing-sim: cannot start: %s\n", service.errorString().toUtf8().constData());
        return 1;
    }
    std::printf("%s\n%s\n", service.baseURL(false).toString().toUtf8().constData(),
                service.baseURL(true).toString().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
