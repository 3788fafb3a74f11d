/*
 * Builds a parentless widget with a localized heading at the top; the stretch below the label
 * takes the spare height, and the widget owns its label and layout.
 */
#include "screens/standins/TVKPreparePrinterControllerPlus.h"

#include "platform/foundation/Bundle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pravon {

QWidget *TVKPreparePrinterControllerPlus::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("PreparePrinterView"));
    auto *layout = new QVBoxLayout(view);
    const QString title = QStringLiteral("Prepare your printer");
    layout->addWidget(new QLabel(Bundle::mainBundle().localizedString(title, title), view));
    layout->addStretch();
    return view;
}

} // namespace pravon
