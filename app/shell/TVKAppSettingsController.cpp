#include "app/shell/TVKAppSettingsController.h"

#include "base/core/TVKObjCFormat.h"
#include "base/logging/TVKShellLogging.h"
#include "platform/foundation/Bundle.h"
#include "ui_PreferencesWindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QUrl>

namespace pravon {

TVKAppSettingsController::TVKAppSettingsController() : window_(std::make_unique<QWidget>(nullptr, Qt::Window)) {
    Ui::PreferencesWindow ui;
    ui.setupUi(window_.get());
    enableLoggingCheckbox_ = ui.enableLoggingCheckbox;
    loggingDescriptionText_ = ui.loggingDescriptionText;
    windowDidLoad();
}

TVKAppSettingsController::~TVKAppSettingsController() = default;

void TVKAppSettingsController::windowDidLoad() {
    const Bundle &bundle = Bundle::mainBundle();
    window_->setWindowTitle(bundle.localizedString(QStringLiteral("Preferences")));
    enableLoggingCheckbox_->setText(bundle.localizedString(QStringLiteral("Enable Logging")));
    loggingDescriptionText_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    loggingDescriptionText_->setOpenExternalLinks(true);
    enableLoggingCheckbox_->setChecked(isLoggingEnabled());
    connect(enableLoggingCheckbox_, &QCheckBox::toggled, this, &TVKAppSettingsController::setLoggingEnabled);
}

void TVKAppSettingsController::showWindow(QObject *) {
    window_->show();
    window_->raise();
    window_->activateWindow();
    const bool enabled = isLoggingEnabled();
    const QSignalBlocker block(enableLoggingCheckbox_);
    enableLoggingCheckbox_->setChecked(enabled);
    updateDescriptionForLoggingEnabled(enabled);
    TVKShellLog(6, QStringLiteral("[AppSettings] Opening log preferences"));
}

bool TVKAppSettingsController::isLoggingEnabled() const { return TVKShellLogging::isLoggingEnabled(); }

void TVKAppSettingsController::setLoggingEnabled(bool enabled) {
    if (enabled == isLoggingEnabled())
        return;
    TVKShellLogging::setLoggingEnabled(enabled);
    updateDescriptionForLoggingEnabled(enabled);
    if (enabled)
        TVKShellLog(6, QStringLiteral("[AppSettings] Logging is enabled"));
}

void TVKAppSettingsController::updateDescriptionForLoggingEnabled(bool enabled) {
    const QString path = TVKShellLogging::logFilePath();
    const QString fileName = path.isEmpty() ? TVKShellLogging::defaultLogFileName() : QFileInfo(path).fileName();
    const QString directory = TVKShellLogging::logDirectoryPath();
    const QString folderName = directory.isEmpty() ? QStringLiteral("Logs") : QFileInfo(directory).fileName();
    const QString format = Bundle::mainBundle().localizedString(
        QStringLiteral("Logged information will be saved to \"%1$@\" in your %2$@ folder."));
    const QString text = TVKObjCFormat(format, {fileName, folderName});

    // The text as HTML, the whole of it in the system font of 12 points.
    const QPalette palette = loggingDescriptionText_->palette();
    const QString colour = enabled ? palette.color(QPalette::Disabled, QPalette::WindowText).name()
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

} // namespace pravon
