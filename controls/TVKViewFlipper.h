// Replaces one child view of a fixed content view by another: at once, by a 0.3-second
// cross-fade, or by a 0.3-second horizontal slide in which the new view pushes the old one out.
// Every view it shows is pinned to the content view with constraints of its own (same size, left
// edge at an offset), which it can later find and remove. Slide requests that arrive while a
// slide runs are queued and run one after another, first in, first out.
//
// Animations always end in a consistent state: when a fade or slide is stopped before its end
// (or the flipper goes away during one), the views are put where the finished animation would
// have left them and the old view is removed, so no screen is left half-shown.
//
// Main thread only. Owns its constraints and queue; the views belong to their owners (a removed
// view is hidden and loses its parent, it is not deleted).
#pragma once

#include "controls/TVKLayoutConstraint.h"
#include "controls/TVKReplaceViewInformation.h"

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <vector>

#include <QAbstractAnimation>

namespace pravon {

class TVKViewFlipper : public QObject {
    Q_OBJECT
public:
    static constexpr int FadeDurationMs = 300;
    static constexpr int SlideDurationMs = 300;
    static constexpr int CleanUpDelayMs = 200;

    explicit TVKViewFlipper(QWidget *contentView, QObject *parent = nullptr);
    ~TVKViewFlipper() override;

    QWidget *contentView() const { return contentView_; }
    const std::vector<TVKLayoutConstraintPtr> &activeConstraints() const { return activeConstraints_; }
    const std::deque<TVKReplaceViewInformation> &pendingReplaceViewInfo() const { return pending_; }
    bool isTransitionInProgress() const { return transitionInProgress_; }

    // Immediate replacement, regardless of a running slide; calls nothing back.
    void replaceView(QWidget *oldView, QWidget *view);
    // Cross-fade, regardless of a running slide and without touching the queue; the handler runs
    // once the old view has been removed.
    void replaceView(QWidget *oldView, QWidget *view, std::function<void()> completionHandler);
    // The slide: direction 1 brings the new view in from the right, any other non-zero value from
    // the left, 0 swaps at once (still calling both handlers, appear first, and running the
    // queue). Equal old and new views are ignored. Animated: completionHandler runs when the
    // motion ends (old view still in place); viewAppearHandler 0.2 seconds later, after the old
    // view has gone; the next queued request starts right after it.
    void replaceView(QWidget *oldView, QWidget *view, qint32 animationDirection,
                     std::function<void()> completionHandler, std::function<void()> viewAppearHandler);
    // Unpins and removes the view, regardless of a running slide; null is ignored.
    void removeView(QWidget *view);

    // The animation of the running fade or slide motion, or null. Stopping it ends the motion at
    // its final state.
    QAbstractAnimation *runningAnimation() const;

    // Pinning helpers: the view's left-edge constraint, and the removal of every constraint that
    // ties the view to the content view.
    TVKLayoutConstraintPtr applyChildConstraints(QWidget *view, double horizontalOffset);
    TVKLayoutConstraintPtr findLeftEdgeBindConstrain(QWidget *view) const;
    void removeChildViewConstraints(QWidget *view);

private:
    void performSlide(TVKReplaceViewInformation info);
    void performPendingViewReplacementIfExists();
    void setTransitionInProgress(bool value) { transitionInProgress_ = value; }
    void detach(QWidget *view);

    QPointer<QWidget> contentView_;
    std::vector<TVKLayoutConstraintPtr> activeConstraints_;
    std::deque<TVKReplaceViewInformation> pending_;
    bool transitionInProgress_ = false;
    QPointer<QAbstractAnimation> fade_;
    QPointer<QAbstractAnimation> slide_;
    // Runs the end of a slide whose motion was cut short when the flipper goes away.
    std::function<void()> pendingCleanUp_;
    // Puts the views of a running cross-fade in their final state.
    std::function<void()> pendingFadeEnd_;
};

} // namespace pravon
