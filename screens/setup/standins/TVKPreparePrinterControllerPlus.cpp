/*
 * Builds the bare view of the screen: a named widget whose column layout holds the localized
 * title, with a stretch below that keeps it at the top.
 */
#include "screens/setup/standins/TVKPreparePrinterControllerPlus.h"

#include "base/core/TVKLocalized.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pravon {

QWidget *TVKPreparePrinterControllerPlus::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("PreparePrinterView"));
    auto *layout = new QVBoxLayout(view);
    const QString title = QStringLiteral("Prepare your printer");
    layout->addWidget(new QLabel(localized(title), view));
    layout->addStretch();
    return view;
}

} // namespace pravon
