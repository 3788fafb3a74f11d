// A small frameless window shown beside a view of another window, holding one content view. With
// the semi-transient behaviour it closes when the user presses a mouse button in another window of
// the application (except on the view it was shown beside, whose owner decides) or presses Escape; with the
// application-defined one only its owner closes it. Its delegate hears will-show, will-close and did-close.
//
// Main thread only. Owns its window and its content controller (a QObject handed over with the
// content view, which lives in the window); the delegate is not owned.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>

namespace pravon {

class TVKEventMonitor;
class TVKPopoverDelegate;

class TVKPopover : public QObject {
    Q_OBJECT
public:
    enum class Behavior { ApplicationDefined, SemiTransient };

    explicit TVKPopover(QObject *parent = nullptr);
    ~TVKPopover() override;

    // Takes the controller (null: none) and shows `view` as the content.
    void setContentViewController(QObject *controller, QWidget *view);
    QObject *contentViewController() const { return contentViewController_.get(); }
    // Gives the controller back to the caller without destroying it.
    QObject *takeContentViewController();
    QWidget *contentView() const { return contentView_; }
    TVKPopoverDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKPopoverDelegate *delegate) { delegate_ = delegate; }
    Behavior behavior() const { return behavior_; }
    void setBehavior(Behavior behavior) { behavior_ = behavior; }
    bool animates() const { return animates_; }
    void setAnimates(bool animates) { animates_ = animates; }
    QSize contentSize() const { return contentSize_; }
    // An empty size lets the content choose its own.
    void setContentSize(QSize size) { contentSize_ = size; }

    // Shows the popover beside `rect` of `view` (in the view's coordinates) on the preferred edge.
    void showRelativeToRect(const QRect &rect, QWidget *view, Qt::Edge preferredEdge);
    // Closes a shown popover (will-close, hide, did-close); nothing when it is not shown.
    void close();
    bool isShown() const { return shown_; }
    // The popover's window (made on first use).
    QWidget *window();
    // Whether showing the popover activates its window (yes at creation). A popover that the
    // keyboard reaches from its owner's window (a chooser list) does not: its owner keeps the
    // focus, as with the menu windows.
    bool takesActivation() const { return takesActivation_; }
    void setTakesActivation(bool takes);

private:
    void applyActivationPolicy();

    std::unique_ptr<QWidget> window_;
    bool takesActivation_ = true;
    std::unique_ptr<QObject> contentViewController_;
    QPointer<QWidget> contentView_;
    QPointer<QWidget> positioningView_;
    std::unique_ptr<TVKEventMonitor> transientMonitor_;
    TVKPopoverDelegate *delegate_ = nullptr;
    Behavior behavior_ = Behavior::ApplicationDefined;
    QSize contentSize_;
    bool animates_ = true;
    bool shown_ = false;
};

} // namespace pravon
