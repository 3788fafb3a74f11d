// One dialog shown as a sheet at a time, for the sheets that end themselves: begin() shows it on
// a window (the active window when none is given; nothing while it is shown), end() ends it with
// a code that reaches the completion, close() ends it from the program without the completion.
// The completion gets only the OK (1) and Cancel (0) codes; Return and Escape in the dialog end
// it with them. Main thread only; the dialog is not owned.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

namespace pravon {

class TVKDialogSheet {
public:
    explicit TVKDialogSheet(QDialog *dialog) : dialog_(dialog) {}
    ~TVKDialogSheet() { close(); }
    TVKDialogSheet(const TVKDialogSheet &) = delete;
    TVKDialogSheet &operator=(const TVKDialogSheet &) = delete;

    // False when it is already shown or there is no window to show it on.
    bool begin(QWidget *window, std::function<void(bool joined)> completion);
    void end(qint64 returnCode);
    void close();
    QWidget *parentWindow() const { return *parentWindow_; }

private:
    QPointer<QDialog> dialog_;
    // Shared with the completion, which may outlive this object.
    std::shared_ptr<QPointer<QWidget>> parentWindow_ = std::make_shared<QPointer<QWidget>>();
};

} // namespace pravon
