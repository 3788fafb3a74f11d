#include "screens/setup/TVKMoreInfoPopover.h"

#include "controls/TVKDeviceWarningMessageViewController.h"

#include <QDialog>
#include <QVBoxLayout>

namespace pravon {

QWidget *TVKMoreInfoPopover::show(QWidget *parent, QWidget *button, const QString &title, const QString &description) {
    auto *popover = new QDialog(parent, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto *warning = new TVKDeviceWarningMessageViewController;
    warning->setParent(popover);
    warning->setWarningTitle(title);
    warning->setWarningDescription(description);
    auto *layout = new QVBoxLayout(popover);
    layout->addWidget(warning->view());
    popover->move(button->mapToGlobal(QPoint(button->width(), 0)));
    popover->show();
    return popover;
}

} // namespace pravon
