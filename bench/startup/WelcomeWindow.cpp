// The start-up benchmark's second peer: a plain Qt Widgets program that shows the same kind of
// first window as Pravon's welcome screen, with none of Pravon's own code: a white main window
// with a menu bar of three menus and the program's icon as its window icon, the icon, a title and
// a word-wrapped paragraph, two rows of check box, links and text, and the navigation buttons, in
// the window size and the text sizes and weights of the welcome screen (36 pt light, 16 pt
// regular and light, the default size). What Pravon adds to such a window at start is measured
// against it. Ends with status 1, painting nothing, when the icon cannot be read.
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

namespace {

QFont sized(double pointSize, QFont::Weight weight) {
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QPushButton *link(const QString &text) {
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setFont(sized(16, QFont::Light));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0x3c, 0x8d, 0xbc));
    button->setPalette(palette);
    return button;
}

QLabel *plain(const QString &text) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sized(16, QFont::Light));
    return label;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QPixmap appIcon(QStringLiteral(PRAVON_WELCOME_WINDOW_ICON));
    if (appIcon.isNull()) {
        std::fprintf(stderr, "startup_welcome_window: cannot read %s\n", PRAVON_WELCOME_WINDOW_ICON);
        return 1;
    }
    QApplication::setWindowIcon(QIcon(appIcon));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pravon"));
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);

    QMenuBar *bar = window.menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("About Pravon"));
    file->addAction(QStringLiteral("Preferences…"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    file->addAction(QStringLiteral("Uninstall Pravon"));
    file->addAction(QStringLiteral("Quit Pravon"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
    edit->addAction(QStringLiteral("Find…"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    edit->addAction(QStringLiteral("Close"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    bar->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("Wireless Printing Center"));

    auto *central = new QWidget;
    auto *outer = new QVBoxLayout(central);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(0);
    column->setContentsMargins(48, 32, 48, 24);
    column->addStretch();
    auto *icon = new QLabel;
    icon->setFixedSize(128, 128);
    icon->setScaledContents(true);
    icon->setPixmap(appIcon.scaled(128, 128));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *title = new QLabel(QStringLiteral("Welcome to Pravon!"));
    title->setFont(sized(36, QFont::Light));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(16);
    auto *details = new QLabel(QStringLiteral("Power on your device to easily set up, connect, and begin printing with "
                                              "Pravon. Let's get your QZ printer or scanner ready to use!"));
    details->setFont(sized(16, QFont::Normal));
    details->setWordWrap(true);
    details->setAlignment(Qt::AlignCenter);
    QPalette secondary = details->palette();
    secondary.setColor(QPalette::WindowText, Qt::gray);
    details->setPalette(secondary);
    column->addWidget(details);
    column->addStretch();

    auto *agreements = new QWidget;
    auto *rows = new QVBoxLayout(agreements);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *accept = new QHBoxLayout;
    accept->setSpacing(0);
    auto *check = new QCheckBox(QStringLiteral("&I have read and accept the"));
    check->setFont(sized(16, QFont::Light));
    accept->addWidget(check);
    accept->addWidget(link(QStringLiteral("End-User License Agreement")));
    accept->addWidget(plain(QStringLiteral("and")));
    accept->addWidget(link(QStringLiteral("Privacy Statement")));
    accept->addWidget(plain(QStringLiteral(".")));
    accept->addStretch();
    auto *usage = new QHBoxLayout;
    usage->setSpacing(0);
    usage->addWidget(plain(QStringLiteral("To review what usage data may be sent,")));
    usage->addWidget(link(QStringLiteral("click here")));
    usage->addWidget(plain(QStringLiteral(".")));
    usage->addStretch();
    rows->addLayout(accept);
    rows->addLayout(usage);
    column->addWidget(agreements, 0, Qt::AlignHCenter);
    outer->addWidget(content, 1);

    auto *toolbar = new QHBoxLayout;
    toolbar->addStretch();
    auto *back = new QPushButton(QStringLiteral("Back"));
    back->setMinimumSize(120, 34);
    back->hide();
    auto *next = new QPushButton(QStringLiteral("&Continue"));
    next->setMinimumSize(120, 34);
    next->setEnabled(false);
    toolbar->addWidget(back);
    toolbar->addWidget(next);
    outer->addLayout(toolbar);

    window.setCentralWidget(central);
    window.resize(984, 600);
    window.show();
    return QApplication::exec();
}
