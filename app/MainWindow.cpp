#include "MainWindow.h"

#include <QLabel>

namespace pravon {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Pravon"));
    setObjectName(QStringLiteral("MainWindow"));
    auto *placeholder = new QLabel(this);
    placeholder->setObjectName(QStringLiteral("FirstScreen"));
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    resize(800, 600);
    setStyleSheet(QStringLiteral("QMainWindow { background: white; }"));
}

} // namespace pravon
