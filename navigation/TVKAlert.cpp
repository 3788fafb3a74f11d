#include "navigation/TVKAlert.h"

#include <QAbstractButton>
#include <QPushButton>

namespace pravon {

namespace {
QIcon &applicationIconStore() {
    static QIcon icon;
    return icon;
}
} // namespace

TVKAlert::TVKAlert(QWidget *parent) : QMessageBox(parent) {
    // The alert reports its own button codes; the sheet must not translate the dialog result.
    setProperty("tvkSheetOwnResult", true);
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton *button) {
        const qsizetype index = ordered_.indexOf(button);
        if (index >= 0 && sheetWindow_)
            TVKMainWindowSheets::com_qz_tarvik_endSheet(sheetWindow_, this, com_qz_tarvik_firstButtonReturn() + index);
    });
    // Escape or closing the alert window answers like its last button (the usual Cancel place).
    connect(this, &QDialog::rejected, this, [this] {
        if (sheetWindow_ && TVKMainWindowSheets::sheetsOfWindow(sheetWindow_).contains(this) && !ordered_.isEmpty())
            TVKMainWindowSheets::com_qz_tarvik_endSheet(sheetWindow_, this,
                                                        com_qz_tarvik_firstButtonReturn() + ordered_.size() - 1);
    });
}

QAbstractButton *TVKAlert::addButtonWithTitle(const QString &title) {
    QPushButton *button = addButton(title, ordered_.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    ordered_.append(button);
    if (ordered_.size() == 1)
        setDefaultButton(button);
    return button;
}

void TVKAlert::setApplicationIcon(const QIcon &icon) { applicationIconStore() = icon; }

void TVKAlert::com_qz_tarvik_beginSheetModalForWindow(QWidget *window, TVKSheetCompletionHandler completionHandler) {
    if (!applicationIconStore().isNull())
        setIconPixmap(applicationIconStore().pixmap(64, 64));
    sheetWindow_ = window;
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, this, std::move(completionHandler));
}

void TVKAlert::com_qz_tarvik_closeSheetInWindow(QWidget *window) {
    TVKMainWindowSheets::com_qz_tarvik_endSheet(window, this);
}

void TVKAlert::com_qz_tarvik_closeSheetInWindow(QWidget *window, qint64 returnCode) {
    TVKMainWindowSheets::com_qz_tarvik_endSheet(window, this, returnCode);
}

} // namespace pravon
