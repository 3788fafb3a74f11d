// The preferences window: one check box, "Enable Logging", that switches the program's log on and
// off, and a line telling where the log file is saved, with the file name linked to the file.
// The check box shows the logging settings, which are not stored here. The window belongs to the
// owner's window (transient for it), opens centred over it, sized to its content, and closes with
// Escape or Ctrl+W. A log file that cannot be opened from
// its link is reported in an alert and logged. Main thread only; owns its window (built from the
// interface file "PreferencesWindow") and the alert; the owning window is not owned.
#pragma once

#include "navigation/TVKAlert.h"
#include "platform/desktop/DesktopURLOpener.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;

namespace pravon {

class TVKAppSettingsController : public QObject {
    Q_OBJECT
public:
    // Opens files and links; tells when they could not be opened.
    using URLOpener = URLOpenFunction;

    // The window opens over `owner` (the main window) when one is given.
    explicit TVKAppSettingsController(QWidget *owner = nullptr);
    ~TVKAppSettingsController() override;

    // The width the window opens at unless its content needs more.
    static constexpr int PreferredWidth = 460;

    QWidget *window() const { return window_.data(); }
    QCheckBox *enableLoggingCheckbox() const { return enableLoggingCheckbox_; }
    QLabel *loggingDescriptionText() const { return loggingDescriptionText_; }

    void showWindow(QObject *sender);
    bool isLoggingEnabled() const;
    void setLoggingEnabled(bool enabled);
    // Rebuilds the description line for the given state.
    void updateDescriptionForLoggingEnabled(bool enabled);
    // The folder named in the description line: the log folder, with the home folder as "~".
    static QString displayedFolderName(const QString &logDirectoryPath);

    // What the log file's link does; the desktop's opener (DesktopURLOpener) unless replaced (tests).
    void setURLOpener(URLOpener opener) { urlOpener_ = std::move(opener); }
    // Opens the linked file; when that cannot be done, logs it and says so in an alert.
    void openLink(const QString &link);
    // Logs that the link could not be opened and why, and says so in an alert over the window.
    void linkCouldNotBeOpened(const QUrl &url, const QString &reason);
    // The alert about a link that could not be opened, while it is shown.
    TVKAlert *linkFailureAlert() const { return linkFailureAlert_; }

private:
    void windowDidLoad();
    // Sizes the window to its content: at least its size hint, the wrapped description whole.
    void fitWindowToContent();

    QPointer<QWidget> owner_;
    URLOpener urlOpener_;
    QPointer<TVKAlert> linkFailureAlert_;
    QPointer<QWidget> window_;
    QCheckBox *enableLoggingCheckbox_ = nullptr;
    QLabel *loggingDescriptionText_ = nullptr;
};

} // namespace pravon
