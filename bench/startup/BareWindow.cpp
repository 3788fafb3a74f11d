// The start-up benchmark's peer: a bare Qt Widgets program that shows one window with a line of
// text, as small a start as a Qt program with a window has.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Bare window"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
