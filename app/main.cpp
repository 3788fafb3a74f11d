// Pravon's entry point.
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pravon"));
    QApplication::setOrganizationName(QStringLiteral("qz"));
    QApplication::setOrganizationDomain(QStringLiteral("qz.com"));
    pravon::MainWindow window;
    window.show();
    return app.exec();
}
