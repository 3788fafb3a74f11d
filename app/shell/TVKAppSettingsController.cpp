#include "app/shell/TVKAppSettingsController.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKShellLogging.h"
#include "platform/foundation/Bundle.h"
#include "ui_PreferencesWindow.h"

#include "navigation/TVKAlert.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLayout>
#include <QLabel>
#include <QPalette>
#include <QShortcut>
#include <QUrl>
#include <QWindow>
#include <algorithm>

namespace pravon {

TVKAppSettingsController::TVKAppSettingsController(QWidget *owner)
    : owner_(owner), urlOpener_(DesktopURLOpener::function()) {
    window_ = new QWidget(nullptr, Qt::Window);
    Ui::PreferencesWindow ui;
    ui.setupUi(window_);
    enableLoggingCheckbox_ = ui.enableLoggingCheckbox;
    loggingDescriptionText_ = ui.loggingDescriptionText;
    windowDidLoad();
}

TVKAppSettingsController::~TVKAppSettingsController() { delete window_.data(); }

void TVKAppSettingsController::windowDidLoad() {
    const Bundle &bundle = Bundle::mainBundle();
    window_->setWindowTitle(bundle.localizedString(QStringLiteral("Preferences")));
    enableLoggingCheckbox_->setText(bundle.localizedString(QStringLiteral("Enable Logging")));
    loggingDescriptionText_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    loggingDescriptionText_->setOpenExternalLinks(false);
    connect(loggingDescriptionText_, &QLabel::linkActivated, this, &TVKAppSettingsController::openLink);
    enableLoggingCheckbox_->setChecked(isLoggingEnabled());
    connect(enableLoggingCheckbox_, &QCheckBox::toggled, this, &TVKAppSettingsController::setLoggingEnabled);
    // The keys people expect to close a small window with.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *shortcut = new QShortcut(keys, window_.data());
        connect(shortcut, &QShortcut::activated, window_.data(), &QWidget::close);
    }
}

void TVKAppSettingsController::showWindow(QObject *) {
    const bool enabled = isLoggingEnabled();
    {
        const QSignalBlocker block(enableLoggingCheckbox_);
        enableLoggingCheckbox_->setChecked(enabled);
    }
    // The text first: the window's size follows from it.
    updateDescriptionForLoggingEnabled(enabled);
    if (!window_->isVisible()) {
        fitWindowToContent();
        if (owner_) {
            // Over the owning window: tied to it for the window manager (transient for it; set on
            // every showing, before the native window is mapped), and centred on it.
            window_->winId();
            if (QWindow *handle = window_->windowHandle())
                handle->setTransientParent(owner_->window()->windowHandle());
            QRect frame(QPoint(), window_->size());
            frame.moveCenter(owner_->window()->geometry().center());
            window_->move(frame.topLeft());
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    // The keyboard starts on the check box (the line's link would otherwise take Escape).
    if (!window_->focusWidget() || window_->focusWidget() == loggingDescriptionText_)
        enableLoggingCheckbox_->setFocus(Qt::ActiveWindowFocusReason);
    TVKShellLog(LogLevel::Info, QStringLiteral("[AppSettings] Opening log preferences"));
}

void TVKAppSettingsController::fitWindowToContent() {
    QLayout *layout = window_->layout();
    layout->activate();
    // The width of the interface file unless the content needs more; the height the content
    // takes at that width (the description wraps).
    const QSize hint = window_->sizeHint().expandedTo(window_->minimumSizeHint());
    const int width = std::max({hint.width(), PreferredWidth, window_->minimumWidth()});
    int height = hint.height();
    if (layout->hasHeightForWidth())
        height = std::max(height, layout->totalHeightForWidth(width));
    window_->setMinimumSize(window_->minimumSizeHint());
    window_->resize(width, height);
}

bool TVKAppSettingsController::isLoggingEnabled() const { return TVKShellLogging::isLoggingEnabled(); }

void TVKAppSettingsController::setLoggingEnabled(bool enabled) {
    if (enabled == isLoggingEnabled())
        return;
    TVKShellLogging::setLoggingEnabled(enabled);
    updateDescriptionForLoggingEnabled(enabled);
    if (enabled)
        TVKShellLog(LogLevel::Info, QStringLiteral("[AppSettings] Logging is enabled"));
}

void TVKAppSettingsController::updateDescriptionForLoggingEnabled(bool enabled) {
    const QString path = TVKShellLogging::logFilePath();
    const QString fileName = path.isEmpty() ? TVKShellLogging::defaultLogFileName() : QFileInfo(path).fileName();
    const QString directory = TVKShellLogging::logDirectoryPath();
    const QString folderName = directory.isEmpty() ? QStringLiteral("Logs") : displayedFolderName(directory);
    const QString text =
        localized(QStringLiteral("Logged information will be saved to \"%1$@\" in your %2$@ folder."), fileName, folderName);

    // The text as HTML, the whole of it in the system font of 12 points.
    const QPalette palette = loggingDescriptionText_->palette();
    // On: the text colour of the window, so that it does not read as a switched-off control's;
    // off: greyed.
    const QString colour = enabled ? palette.color(QPalette::Active, QPalette::WindowText).name()
                                   : palette.color(QPalette::Active, QPalette::Mid).name();
    QString body = text.toHtmlEscaped();
    if (enabled) {
        const qsizetype at = text.indexOf(fileName);
        if (at >= 0) {
            const QString before = text.left(at).toHtmlEscaped();
            const QString after = text.mid(at + fileName.size()).toHtmlEscaped();
            QString name = QStringLiteral("<span style=\"color:#0000ff; text-decoration:underline\">%1</span>")
                               .arg(fileName.toHtmlEscaped());
            if (!path.isEmpty())
                name = QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline\">%2</a>")
                           .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                fileName.toHtmlEscaped());
            body = before + name + after;
        }
    }
    loggingDescriptionText_->setText(
        QStringLiteral("<span style=\"font-size:12pt; color:%1\">%2</span>").arg(colour, body));
    loggingDescriptionText_->setProperty("tvkPlainDescription", text);
}

QString TVKAppSettingsController::displayedFolderName(const QString &logDirectoryPath) {
    // The folder's own name says nothing on a system where logs live in a hidden state folder; its
    // path does. Inside the home folder it starts with "~".
    const QString path = QDir::cleanPath(logDirectoryPath);
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home != QStringLiteral("/") && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

void TVKAppSettingsController::openLink(const QString &link) {
    const QUrl url(link);
    auto failed = [self = QPointer<TVKAppSettingsController>(this), url](const QString &reason) {
        if (self)
            self->linkCouldNotBeOpened(url, reason);
    };
    if (urlOpener_)
        urlOpener_(url, failed);
    else
        failed(QStringLiteral("nothing opens links"));
}

void TVKAppSettingsController::linkCouldNotBeOpened(const QUrl &url, const QString &reason) {
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    TVKShellLog(LogLevel::Error, QStringLiteral("[AppSettings] - Could not open %1: %2").arg(shown, reason));
    if (linkFailureAlert_)
        return; // already telling
    const Bundle &bundle = Bundle::mainBundle();
    linkFailureAlert_ = presentAlert(
        window_.data(),
        TVKAlertContent{
            bundle.localizedString(QStringLiteral("The log file could not be opened.")),
            localized(QStringLiteral("No program to open \"%@\" could be started. You can open it "
                                     "with a text editor of your choice."),
                      shown),
            {bundle.localizedString(QStringLiteral("OK"))}});
}

} // namespace pravon
