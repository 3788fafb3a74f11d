// escl-sim: the simulated eSCL scanner as a program, for trying the AirScan module by hand
// inside the isolated network (tests/peers/isolated-net): escl-sim [--port N] [--root /eSCL].
// Prints its base URL, then a line for each page it serves, and serves until ended.
#include "tests/sim/escl/EsclSimDevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (0: any)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("root"), QStringLiteral("Base path of the scanner."),
                      QStringLiteral("PATH"), QStringLiteral("/eSCL")});
    parser.process(app);
    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "escl-sim: bad port\n");
        return 2;
    }
    pravon::test::EsclSimDevice::Options options;
    options.port = quint16(port);
    options.root = parser.value(QStringLiteral("root"));
    pravon::test::EsclSimDevice device(options);
    if (!device.start()) {
        std::fprintf(stderr, "escl-sim: cannot start\n");
        return 1;
    }
    std::printf("%s\n", device.baseURL().toString().toUtf8().constData());
    std::fflush(stdout);
    // Each page served, as a line of its own ("page <n>: <width>x<height>"), for whoever watches
    // the log (the road test checks the size of the page scanned).
    int reported = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int served = device.pagesServed();
        const QSize page = device.lastPageSize();
        if (served == reported)
            return;
        reported = served;
        std::printf("page %d: %dx%d\n", reported, page.width(), page.height());
        std::fflush(stdout);
    });
    watch.start(100);
    return app.exec();
}
