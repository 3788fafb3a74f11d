// The content of the small warning popovers: a bold title above a wrapped description.
// Stand-in: the setup screens' warning view (its interface file and layout) replaces this; the
// collection row uses only this interface (title, description, the view). Main thread only;
// owns its view.
#pragma once

#include <QObject>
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
    // The view, made when first asked for.
    QWidget *view();

private:
    void updateView();

    QString warningTitle_;
    QString warningDescription_;
    std::unique_ptr<QWidget> view_;
    QLabel *titleField_ = nullptr;
    QLabel *descriptionField_ = nullptr;
};

} // namespace pravon
