#include "navigation/TVKAlert.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKPlainText.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

namespace pravon {

namespace {
QIcon &applicationIconStore() {
    static QIcon icon;
    return icon;
}
} // namespace

TVKAlert::TVKAlert(QWidget *parent) : QMessageBox(parent) {
    setTextFormat(Qt::PlainText);
    if (auto *message = findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        message->setOpenExternalLinks(false);
    // The alert reports its own button codes; the sheet must not translate the dialog result.
    setProperty("tvkSheetOwnResult", true);
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton *button) {
        const qsizetype index = ordered_.indexOf(button);
        if (index >= 0 && sheetWindow_)
            TVKMainWindowSheets::com_qz_tarvik_endSheet(sheetWindow_, this,
                                                        com_qz_tarvik_firstButtonReturn() + index);
    });
    // Escape or closing the alert window answers like its last button (the usual Cancel place).
    connect(this, &QDialog::rejected, this, [this] {
        if (sheetWindow_ && TVKMainWindowSheets::sheetsOfWindow(sheetWindow_).contains(this) &&
            !ordered_.isEmpty())
            TVKMainWindowSheets::com_qz_tarvik_endSheet(
                sheetWindow_, this, com_qz_tarvik_firstButtonReturn() + ordered_.size() - 1);
    });
}

void TVKAlert::setInformativeText(const QString &text) {
    setPlainInformativeText(*this, informativeLabel_, text);
}

void TVKAlert::setPlainInformativeText(QMessageBox &box, QPointer<QLabel> &label, const QString &text) {
    if (text.isEmpty()) {
        // QMessageBox lets its label go (later); a next text gets a new one.
        label = nullptr;
        box.QMessageBox::setInformativeText(text);
        return;
    }
    if (!label) {
        // QMessageBox makes the label on the first text, as rich text when the text looks like
        // markup and with links that open: make it with a harmless text, then make it plain
        // before the real text goes in.
        const QList<QLabel *> before = box.findChildren<QLabel *>();
        box.QMessageBox::setInformativeText(QStringLiteral(" "));
        for (QLabel *made : box.findChildren<QLabel *>()) {
            if (!before.contains(made) && made->objectName() == QLatin1String("qt_msgbox_informativelabel"))
                label = made;
        }
        if (label) {
            label->setTextFormat(Qt::PlainText);
            label->setOpenExternalLinks(false);
        }
    }
    if (!label) {
        // Should QMessageBox ever name its label otherwise: the text escaped into rich text.
        box.QMessageBox::setInformativeText(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
        return;
    }
    box.QMessageBox::setInformativeText(text);
}

QAbstractButton *TVKAlert::addButtonWithTitle(const QString &title) {
    // Titles may be a plug-in's recovery options: an "&" in one shows as itself, never as a mnemonic.
    QPushButton *button = addButton(TVKPlainText::buttonTitle(title),
                                    ordered_.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    ordered_.append(button);
    if (ordered_.size() == 1)
        setDefaultButton(button);
    return button;
}

void TVKAlert::setApplicationIcon(const QIcon &icon) {
    applicationIconStore() = icon;
}

void TVKAlert::com_qz_tarvik_beginSheetModalForWindow(QWidget *window,
                                                      TVKSheetCompletionHandler completionHandler) {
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

TVKAlert *presentAlert(QWidget *window, const TVKAlertContent &content, TVKAlertCompletion completion) {
    if (!window) {
        if (completion)
            completion(-1001);
        return nullptr;
    }
    auto *alert = new TVKAlert(window);
    // Also when the program closes it without an answer.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setTextFormat(Qt::PlainText);
    alert->setMessageText(content.messageText);
    alert->setInformativeTextValue(content.informativeText);
    // The informative text's label guesses its format: it is told.
    if (auto *informative = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    alert->setAccessibleName(content.messageText);
    const QStringList buttons =
        content.buttons.isEmpty() ? QStringList{localized(QStringLiteral("OK"))} : content.buttons;
    for (const QString &title : buttons)
        alert->addButtonWithTitle(title);
    QPointer<TVKAlert> shown(alert);
    alert->com_qz_tarvik_beginSheetModalForWindow(window,
                                                  [shown, completion = std::move(completion)](qint64 code) {
                                                      if (shown)
                                                          shown->deleteLater();
                                                      if (completion)
                                                          completion(code);
                                                  });
    return alert;
}

} // namespace pravon
