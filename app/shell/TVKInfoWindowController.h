// A separate window beside the main window that shows one help text: either a rich-text resource
// of the bundle (a resource window, "<name>.html" among the resources) or a text handed over at
// run time (a text window, HTML or plain) with a completion. Every completion the controller ever
// holds runs exactly once: when it is replaced, cleared, or the window closes. Return, Enter and
// Escape close it, as OK does.
// Main thread only; owns its window (built from the interface file "InfoWindow").
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace pravon {

class TVKLinkTextView;

class TVKInfoWindowController : public QObject {
    Q_OBJECT
public:
    // The extension of the resource files shown by resource windows.
    static inline const QString ResourceExtension = QStringLiteral("html");

    explicit TVKInfoWindowController(const QString &resourceFile);
    TVKInfoWindowController(const QString &informativeText, std::function<void()> windowCloseHandler);
    ~TVKInfoWindowController() override;

    // The plain text of a text (HTML is converted), the key of a text window.
    static QString plainTextOf(const QString &text);

    QWidget *window() const { return window_.get(); }
    TVKLinkTextView *infoTextView() const { return infoTextView_; }
    QPushButton *okButton() const { return okButton_; }
    QString windowTitle() const { return windowTitle_; }
    void setWindowTitle(const QString &title);
    QString resourceFileName() const { return resourceFileName_; }
    QString informativeText() const { return informativeText_; }
    QString OKButtonTitle() const;

    // The window the info window is placed by when it is shown (the main window); none: where
    // the window system puts it.
    static constexpr int Gap = 12;
    void setAnchorWindow(QWidget *window) { anchorWindow_ = window; }
    void showWindow(QObject *sender);
    void closeInfoWindow();
    // Runs the block held so far, then holds the new one (null holds none).
    void setCompletionHandler(std::function<void()> handler);
    bool hasCompletionHandler() const { return static_cast<bool>(completionHandler_); }

private:
    void windowDidLoad();
    void windowWillClose();

    std::unique_ptr<QWidget> window_;
    QPointer<QWidget> anchorWindow_;
    TVKLinkTextView *infoTextView_ = nullptr;
    QPushButton *okButton_ = nullptr;
    QString windowTitle_;
    QString resourceFileName_;
    QString informativeText_;
    std::function<void()> closeHandler_;
    std::function<void()> completionHandler_;
};

} // namespace pravon
