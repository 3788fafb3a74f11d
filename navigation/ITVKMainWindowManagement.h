// Window-level requests that screens make of the application delegate, which they reach through
// their context (TVKScreenContext::windowServices): flipping the main window to another window
// and back, info windows beside the main window, sheets sized to the main window and views laid
// over its content. Every member is optional; the defaults do what "not
// implemented" means to the caller (nothing, or a refusal). Main thread only.
#pragma once

#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QObject;
class QTextDocument;
class QWidget;

namespace pravon {

class ITVKMainWindowManagement {
public:
    virtual ~ITVKMainWindowManagement() = default;

    virtual bool flipToWindow(QWidget *window) { return false; }
    virtual bool flipBackToMainWindow() { return false; }
    // An info window showing a rich-text resource of the bundle.
    virtual void displayInfoWindowWithTitle(const QString &title, const QString &resourceFile, QObject *sender) {}
    // An info window showing a text (HTML or plain) handed over now; answers the window's key.
    virtual std::optional<QString> displayInfoWindowWithTitle(const QString &title, const QString &informativeText,
                                                              const QSizeF &initialSize,
                                                              std::function<void()> completionHandler) {
        if (completionHandler)
            completionHandler();
        return std::nullopt;
    }
    virtual void notifyCompletionForInfoWindow(const QString &key) {}
    // Closes the resource's info window when it is shown (its screen has gone).
    virtual void closeInfoWindow(const QString &resourceFile) {}
    virtual void displaySheetForWindow(QWidget *window) {}
    virtual void hideSheet() {}
    virtual void displayOverlayView(QWidget *view) {}
    virtual void hideOverlay() {}
};

} // namespace pravon
