// The right accessory of a menu status line: holds the spinner that runs while the line reports
// work in progress. Built from the interface file "StatusAccessoryView". Main thread only; owns
// the interface file's widgets.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class StatusAccessoryView;
}

namespace pravon {

class TVKProgressIndicator;

class TVKStatusAccessoryView : public QWidget {
    Q_OBJECT
public:
    explicit TVKStatusAccessoryView(QWidget *parent = nullptr);
    ~TVKStatusAccessoryView() override;
    TVKProgressIndicator *progressIndicator() const;

private:
    std::unique_ptr<Ui::StatusAccessoryView> ui_;
};

} // namespace pravon
