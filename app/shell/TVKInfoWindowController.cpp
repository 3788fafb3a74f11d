#include "app/shell/TVKInfoWindowController.h"

#include "controls/TVKLinkTextView.h"
#include "platform/foundation/Bundle.h"
#include "ui_InfoWindow.h"

#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocumentFragment>

namespace pravon {

namespace {
// Tells the controller when its window is about to close, and closes it on Return, Enter or
// Escape that no control of it takes (as OK does).
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget *window, std::function<void()> onClose)
        : QObject(window), window_(window), onClose_(std::move(onClose)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Close && onClose_)
            onClose_();
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (modifiers == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                                key->key() == Qt::Key_Escape)) {
                window_->close();
                return true;
            }
        }
        return false;
    }

private:
    QWidget *window_;
    std::function<void()> onClose_;
};
} // namespace

TVKInfoWindowController::TVKInfoWindowController(const QString &resourceFile) : resourceFileName_(resourceFile) {
    windowDidLoad();
}

TVKInfoWindowController::TVKInfoWindowController(const QString &informativeText, std::function<void()> windowCloseHandler)
    : informativeText_(informativeText), closeHandler_(std::move(windowCloseHandler)) {
    windowDidLoad();
}

TVKInfoWindowController::~TVKInfoWindowController() = default;

QString TVKInfoWindowController::plainTextOf(const QString &text) {
    if (Qt::mightBeRichText(text))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

QString TVKInfoWindowController::OKButtonTitle() const {
    return Bundle::mainBundle().localizedString(QStringLiteral("OK"));
}

void TVKInfoWindowController::windowDidLoad() {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    Ui::InfoWindow ui;
    ui.setupUi(window_.get());
    infoTextView_ = ui.infoTextView;
    okButton_ = ui.okButton;
    okButton_->setText(OKButtonTitle());
    connect(okButton_, &QPushButton::clicked, this, &TVKInfoWindowController::closeInfoWindow);
    if (informativeText_.isEmpty() && !resourceFileName_.isEmpty()) {
        // A missing or unreadable resource leaves the text empty.
        QFile file(Bundle::mainBundle().pathForResource(resourceFileName_, ResourceExtension));
        if (file.open(QIODevice::ReadOnly))
            informativeText_ = QString::fromUtf8(file.readAll());
    }
    if (Qt::mightBeRichText(informativeText_))
        infoTextView_->setHtml(informativeText_);
    else
        infoTextView_->setPlainText(informativeText_);
    infoTextView_->applyLinkRangeToFirstFoundLink();
    QPointer<QPushButton> ok = okButton_;
    infoTextView_->setCanAcceptFirstResponder(true);
    infoTextView_->setCanBecomeKeyViewBlock([ok] { return ok && ok->isEnabled() && ok->isVisible(); });
    infoTextView_->setHorizontalFocusInset(-2.0);
    infoTextView_->setVerticalFocusInset(-2.0);
    new CloseWatcher(window_.get(), [this] { windowWillClose(); });
}

void TVKInfoWindowController::setWindowTitle(const QString &title) {
    windowTitle_ = title;
    window_->setWindowTitle(title);
}

void TVKInfoWindowController::showWindow(QObject *) {
    if (!window_->isVisible() && anchorWindow_) {
        // Beside the main window, on its right where the screen has room, else over its middle.
        const QRect anchor = anchorWindow_->frameGeometry();
        const QSize size = window_->frameGeometry().size();
        QPoint at(anchor.right() + Gap, anchor.top());
        const QScreen *screen = anchorWindow_->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        if (room.isValid() && !room.contains(QRect(at, size)))
            at = anchor.center() - QPoint(size.width() / 2, size.height() / 2);
        window_->move(at);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    infoTextView_->verticalScrollBar()->setValue(0);
}

void TVKInfoWindowController::closeInfoWindow() { window_->close(); }

void TVKInfoWindowController::setCompletionHandler(std::function<void()> handler) {
    if (auto held = std::exchange(completionHandler_, nullptr))
        held();
    completionHandler_ = std::move(handler);
}

void TVKInfoWindowController::windowWillClose() {
    infoTextView_->resetFocusItitiation();
    if (auto close = std::exchange(closeHandler_, nullptr)) {
        close();
        setCompletionHandler(nullptr);
    }
}

} // namespace pravon
