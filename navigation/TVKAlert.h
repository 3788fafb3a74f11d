// An alert (message, informative text, buttons in the order they are added) that is shown as a
// sheet of a window; its buttons answer 1000, 1001 and 1002 (and on) in the order they were
// added. Closing it with closeSheetInWindow(window) never calls the completion; closing it with
// a code passes the code. The alert shows the application's icon. Main thread only; the window
// does not own the alert, its creator does.
#pragma once

#include "navigation/TVKMainWindowSheets.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>

namespace pravon {

class TVKAlert : public QMessageBox {
    Q_OBJECT
public:
    explicit TVKAlert(QWidget *parent = nullptr);

    static constexpr qint64 com_qz_tarvik_firstButtonReturn() { return 1000; }
    static constexpr qint64 com_qz_tarvik_secondButtonReturn() { return 1001; }
    static constexpr qint64 com_qz_tarvik_thirdButtonReturn() { return 1002; }

    void setMessageText(const QString &text) { setText(text); }
    QString messageText() const { return text(); }
    void setInformativeTextValue(const QString &text) { setInformativeText(text); }
    QAbstractButton *addButtonWithTitle(const QString &title);
    QList<QAbstractButton *> orderedButtons() const { return ordered_; }

    // The application icon shown by every alert (set by the application delegate at launch).
    static void setApplicationIcon(const QIcon &icon);

    bool com_qz_tarvik_alertCompletionHandlersSupported() const { return true; }
    void com_qz_tarvik_beginSheetModalForWindow(QWidget *window, TVKSheetCompletionHandler completionHandler);
    void com_qz_tarvik_closeSheetInWindow(QWidget *window);
    void com_qz_tarvik_closeSheetInWindow(QWidget *window, qint64 returnCode);

private:
    QList<QAbstractButton *> ordered_;
    QPointer<QWidget> sheetWindow_;
};

} // namespace pravon
