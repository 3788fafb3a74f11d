// The usage-data consents sheet of the welcome screen: two check boxes (device data, application
// data) with their explanations, a link to the analytics provider's partner-privacy page and OK.
// Every click applies at once through the welcome screen's model (there is no Cancel); the boxes
// take the consents once, when the sheet's view is first made, and keep what the user left on
// later showings. Built from the interface file "UserSettings"; shown as a sheet of the main
// window. Main thread only; owns its dialog; the model belongs to the welcome screen.
#pragma once

#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <functional>

class QAbstractButton;
class QDialog;
class QWidget;

namespace pravon {

class TVKSmartSetupModel;

class TVKUserSettingsViewController : public QObject {
    Q_OBJECT
public:
    TVKUserSettingsViewController(QWidget *mainWindow, TVKSmartSetupModel &model,
                                  std::function<void(const QUrl &)> openURL);
    ~TVKUserSettingsViewController() override;

    QWidget *mainWindow() const { return mainWindow_; }
    // The sheet's window (made on first use).
    QDialog *window();
    QAbstractButton *usageButton() const { return usageButton_; }
    QAbstractButton *GAButton() const { return GAButton_; }

    void userSettingsAllowUsageClicked();
    void userSettingsAllowGAClicked();
    void userSettingsGALinkClicked();
    void userSettingsOKClicked();

private:
    QPointer<QWidget> mainWindow_;
    TVKSmartSetupModel &model_;
    std::function<void(const QUrl &)> openURL_;
    QPointer<QDialog> window_;
    QAbstractButton *usageButton_ = nullptr;
    QAbstractButton *GAButton_ = nullptr;
};

} // namespace pravon
