// A stand-in for the maker's utility application in the launcher's run under a virtual X server:
// records the URL it was started with (appended as one line to $FAKE_UTILITY_RECORD) and shows a
// window, or with --no-window shows none. It ends by itself after two minutes at most, or when
// the test ends it by its process id.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

int main(int argc, char **argv) {
    // Always on the X display, whatever platform the test itself runs on.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("FakeUtility"));
    QStringList arguments = QApplication::arguments().mid(1);
    const bool noWindow = arguments.removeAll(QStringLiteral("--no-window")) > 0;
    if (const QString record = qEnvironmentVariable("FAKE_UTILITY_RECORD"); !record.isEmpty()) {
        QFile file(record);
        if (file.open(QIODevice::Append)) {
            file.write(arguments.join(QLatin1Char(' ')).toUtf8() + '\n');
            file.close();
        }
    }
    QLabel window(QStringLiteral("Utility"));
    if (!noWindow) {
        window.resize(300, 200);
        window.show();
    }
    QTimer::singleShot(120000, &app, &QApplication::quit);
    return app.exec();
}
