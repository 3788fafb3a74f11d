// An alert (message, informative text, buttons in the order they are added) that is shown as a
// sheet of a window; its buttons answer 1000, 1001 and 1002 (and on) in the order they were
// added. Closing it with closeSheetInWindow(window) never calls the completion; closing it with
// a code passes the code. The alert shows the application's icon. Main thread only; the window
// does not own the alert, its creator does.
//
// The message and the informative text are plain text: alerts show names and messages from
// outside (networks, devices, queues, plug-ins, servers), which must show as they are and never
// as markup (an image tag that loads a file, a link that opens). Button titles show an "&" as
// itself: no title makes a keyboard mnemonic. The informative text keeps that
// only through this class's setters, which hide QMessageBox's own.
#pragma once

#include "base/core/TVKAlertContent.h"
#include "navigation/TVKMainWindowSheets.h"

#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <functional>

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
    // As QMessageBox's, but the informative text's label shows plain text and opens no link.
    void setInformativeText(const QString &text);
    // The same for a message box of another kind; `label` keeps the box's informative label
    // between calls (start with a null one).
    static void setPlainInformativeText(QMessageBox &box, QPointer<QLabel> &label, const QString &text);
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
    // The informative text's label while QMessageBox has one.
    QPointer<QLabel> informativeLabel_;
    QPointer<QWidget> sheetWindow_;
};

// The one way a screen shows an alert: the content as a sheet of the window, both texts as plain
// text, its buttons in order (the first the default; Escape answers the last), "OK" alone when
// it names none. The completion gets the return code (1000 for the first button, and on; the
// code given to com_qz_tarvik_closeSheetInWindow when the program closes it), then the alert
// deletes itself. Without a window nothing is shown and the completion gets -1001 at once
// (null is answered). The alert answered may be closed by its caller while it is shown.
using TVKAlertCompletion = std::function<void(qint64 returnCode)>;
TVKAlert *presentAlert(QWidget *window, const TVKAlertContent &content, TVKAlertCompletion completion = {});

} // namespace pravon
