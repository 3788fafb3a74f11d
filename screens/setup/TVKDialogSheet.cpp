#include "screens/setup/TVKDialogSheet.h"

#include "navigation/TVKMainWindowSheets.h"

#include <QApplication>

namespace pravon {

bool TVKDialogSheet::begin(QWidget *window, std::function<void(bool joined)> completion) {
    if (*parentWindow_ || !dialog_)
        return false;
    QWidget *parent = window ? window : QApplication::activeWindow();
    if (!parent)
        return false;
    *parentWindow_ = parent;
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(parent, dialog_, [slot = parentWindow_, completion](qint64 returnCode) {
        *slot = nullptr;
        if (returnCode != TVKMainWindowSheets::com_qz_tarvik_OKReturnCode() &&
            returnCode != TVKMainWindowSheets::com_qz_tarvik_cancelReturnCode())
            return;
        if (completion)
            completion(returnCode == TVKMainWindowSheets::com_qz_tarvik_OKReturnCode());
    });
    return true;
}

void TVKDialogSheet::end(qint64 returnCode) {
    QWidget *parent = *parentWindow_;
    if (!parent)
        return;
    TVKMainWindowSheets::com_qz_tarvik_endSheet(parent, dialog_, returnCode);
    *parentWindow_ = nullptr;
}

void TVKDialogSheet::close() {
    QWidget *parent = *parentWindow_;
    if (!parent)
        return;
    *parentWindow_ = nullptr;
    TVKMainWindowSheets::com_qz_tarvik_endSheet(parent, dialog_);
}

} // namespace pravon
