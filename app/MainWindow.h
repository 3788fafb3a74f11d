// The main window of Pravon: one window that holds the screens of the setup.
// Lives on the main thread; owned by the application delegate.
// Incomplete: the navigation stack, size guard and window flips come with the application shell.
#pragma once

#include <QMainWindow>

namespace pravon {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace pravon
