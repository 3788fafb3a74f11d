// The content of the small warning popovers: a bold title above a wrapped description.
// Stand-in: the setup screens' warning view (its interface file and layout) replaces this; the
// collection row uses only this interface (title, description, the view). Main thread only;
// owns its view until a window takes it (then the window is its one owner).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLabel;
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

private:
    void updateView();

    QString warningTitle_;
    QString warningDescription_;
    QPointer<QWidget> view_;
    bool viewMade_ = false;
    QPointer<QLabel> titleField_;
    QPointer<QLabel> descriptionField_;
};

} // namespace pravon
