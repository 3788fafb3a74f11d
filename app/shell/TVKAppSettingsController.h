// The preferences window: one check box, "Enable Logging", that switches the program's log on and
// off, and a line telling where the log file is saved, with the file name linked to the file.
// The check box shows the logging settings, which are not stored here. Main thread only; owns its
// window (built from the interface file "PreferencesWindow").
#pragma once

#include <QObject>
#include <memory>

class QCheckBox;
class QLabel;
class QWidget;

namespace pravon {

class TVKAppSettingsController : public QObject {
    Q_OBJECT
public:
    TVKAppSettingsController();
    ~TVKAppSettingsController() override;

    QWidget *window() const { return window_.get(); }
    QCheckBox *enableLoggingCheckbox() const { return enableLoggingCheckbox_; }
    QLabel *loggingDescriptionText() const { return loggingDescriptionText_; }

    void showWindow(QObject *sender);
    bool isLoggingEnabled() const;
    void setLoggingEnabled(bool enabled);
    // Rebuilds the description line for the given state.
    void updateDescriptionForLoggingEnabled(bool enabled);

private:
    void windowDidLoad();

    std::unique_ptr<QWidget> window_;
    QCheckBox *enableLoggingCheckbox_ = nullptr;
    QLabel *loggingDescriptionText_ = nullptr;
};

} // namespace pravon
