// The content of the small popovers that show a warning or a "more info" text: a bold title above
// a wrapped description (the device row's setup-warning popover, the more-info popovers of the
// test-page step and the scan test). A caller makes it, sets the title and description and makes
// it the popover's content; the view (interface file "DeviceWarningMessageView") is made when first
// asked for, and its description field is exactly as tall as its text needs at the field's width,
// so that the popover is as tall as its text. A text changed after the view was made re-sizes the
// field too (the row's popover is reused for each warning).
// Main thread only; owns its view until a window takes it (then the window is its one owner).
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QWidget;

namespace pravon {

class TVKDeviceWarningMessageViewController : public QObject {
    Q_OBJECT
public:
    TVKDeviceWarningMessageViewController();
    ~TVKDeviceWarningMessageViewController() override;

    QString warningTitle() const { return warningTitle_; }
    void setWarningTitle(const QString &title);
    QString warningDescription() const { return warningDescription_; }
    void setWarningDescription(const QString &description);
    // The view, made when first asked for; null once its window destroyed it.
    QWidget *view();

    // Outlets of the interface file (null before the view is made).
    QLabel *warningTitleTextField() const { return titleField_; }
    QLabel *warningDescriptionTextField() const { return descriptionField_; }
    // The description field's height: what its text needs at its width, rounded up to a whole point.
    int warningDescriptionHeight() const { return warningDescriptionHeight_; }

private:
    void awakeFromNib();
    void updateView();

    QString warningTitle_;
    QString warningDescription_;
    QPointer<QWidget> view_;
    bool viewMade_ = false;
    QPointer<QLabel> titleField_;
    QPointer<QLabel> descriptionField_;
    int warningDescriptionHeight_ = 0;
};

} // namespace pravon
