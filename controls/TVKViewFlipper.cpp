/*
 * Swaps the child view of a content view at once, by a fade or by a slide, moving views through
 * the constants of their left-edge constraints. Slides go through performSlide, which either runs
 * a request or queues it; after the clean-up delay, performPendingViewReplacementIfExists starts
 * the next one or marks the flipper idle. Fades and immediate swaps bypass that queue. Both
 * animations keep their final step in a member as well, so the destructor can carry it out when
 * the normal ending will no longer run.
 */
#include "controls/TVKViewFlipper.h"

#include "base/logging/TVKLog.h"
#include "controls/TVKViewExtensions.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariantAnimation>
#include <utility>

namespace pravon {

using Attr = TVKLayoutConstraint::Attribute;
using namespace TVKViewExtensions;

namespace {

// Runs `done` once when the animation stops, whether it finished or was stopped early.
void onStopped(QAbstractAnimation *animation, QObject *context, std::function<void()> done) {
    // With context as the receiver, the connection ends when that object is destroyed, and done is
    // then not called.
    QObject::connect(animation, &QAbstractAnimation::stateChanged, context,
                     [animation, done = std::move(done)](QAbstractAnimation::State newState, QAbstractAnimation::State) {
                         if (newState != QAbstractAnimation::Stopped)
                             return;
                         // Disconnecting before done runs keeps it to a single call. The animation
                         // is still emitting this signal, so it is deleted later rather than here.
                         QObject::disconnect(animation, &QAbstractAnimation::stateChanged, nullptr, nullptr);
                         animation->deleteLater();
                         done();
                     });
}

QGraphicsOpacityEffect *opacityEffect(QWidget *view, double initial) {
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(initial);
    // The view takes ownership of the effect and deletes any effect it had before.
    view->setGraphicsEffect(effect);
    return effect;
}

// An animation of a constraint's constant from one value to another.
QVariantAnimation *constantAnimation(const TVKLayoutConstraintPtr &constraint, double from, double to, int ms) {
    auto *animation = new QVariantAnimation;
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ms);
    // The weak reference lets a constraint be released during the animation; later ticks then do
    // nothing.
    std::weak_ptr<TVKLayoutConstraint> weak = constraint;
    QObject::connect(animation, &QVariantAnimation::valueChanged, [weak](const QVariant &v) {
        if (auto c = weak.lock())
            c->setConstant(v.toDouble());
    });
    return animation;
}

} // namespace

TVKViewFlipper::TVKViewFlipper(QWidget *contentView, QObject *parent) : QObject(parent), contentView_(contentView) {}

TVKViewFlipper::~TVKViewFlipper() {
    // A fade or slide cut short by the flipper's end still leaves its views in their final place;
    // the handlers are not called (their owners may be going away too).
    if (fade_) {
        // Disconnected first, because stop() would otherwise run the stop handler, and with it the
        // caller's completion handler, from inside the destructor.
        QObject::disconnect(fade_, nullptr, nullptr, nullptr);
        fade_->stop();
        delete fade_;
    }
    if (auto fadeEnd = std::exchange(pendingFadeEnd_, nullptr))
        fadeEnd();
    if (slide_) {
        QObject::disconnect(slide_, nullptr, nullptr, nullptr);
        slide_->stop();
        delete slide_;
    }
    // Still set during the delay after the motion, when the timer bound to this object can no
    // longer fire. It is moved out before the call because the function clears the member itself.
    if (auto cleanUp = std::exchange(pendingCleanUp_, nullptr))
        cleanUp();
}

TVKLayoutConstraintPtr TVKViewFlipper::applyChildConstraints(QWidget *view, double horizontalOffset) {
    if (!view || !contentView_)
        return nullptr;
    TVKLayoutConstraints made{
        TVKLayoutConstraint::make(contentView_, Attr::Height, view, Attr::Height),
        TVKLayoutConstraint::make(view, Attr::Bottom, contentView_, Attr::Bottom),
        TVKLayoutConstraint::make(contentView_, Attr::Width, view, Attr::Width),
        TVKLayoutConstraint::make(view, Attr::Left, contentView_, Attr::Left, 1.0, horizontalOffset),
    };
    activeConstraints_.insert(activeConstraints_.end(), made.begin(), made.end());
    com_qz_tarvik_addConstraints(contentView_, made);
    // The left-edge constraint must stay last in the list: performSlide animates the one returned
    // here.
    return made.back();
}

TVKLayoutConstraintPtr TVKViewFlipper::findLeftEdgeBindConstrain(QWidget *view) const {
    if (!view)
        return nullptr;
    // Relies on applyChildConstraints making the view the first item of its left constraint; a
    // view not pinned by this flipper yields null.
    for (const auto &c : activeConstraints_)
        if (c->firstItem() == view && c->firstAttribute() == Attr::Left)
            return c;
    return nullptr;
}

void TVKViewFlipper::removeChildViewConstraints(QWidget *view) {
    if (!view)
        return;
    TVKLayoutConstraints found;
    // The pins name the view on either side, first for bottom and left, second for height and
    // width, so both directions are checked.
    for (const auto &c : activeConstraints_)
        if ((c->firstItem() == view && c->secondItem() == contentView_) ||
            (c->secondItem() == view && c->firstItem() == contentView_))
            found.push_back(c);
    if (found.empty())
        return;
    com_qz_tarvik_removeConstraints(contentView_, found);
    std::erase_if(activeConstraints_, [&](const TVKLayoutConstraintPtr &c) {
        return std::find(found.begin(), found.end(), c) != found.end();
    });
}

void TVKViewFlipper::detach(QWidget *view) {
    if (!view)
        return;
    removeChildViewConstraints(view);
    view->hide();
    // A view faded out keeps no trace of the fade, so it shows normally if it is shown again.
    view->setGraphicsEffect(nullptr);
    // A view that has meanwhile been given another parent keeps it.
    if (view->parentWidget() == contentView_)
        view->setParent(nullptr);
}

void TVKViewFlipper::replaceView(QWidget *oldView, QWidget *view) {
    if (oldView)
        detach(oldView);
    if (!view || !contentView_)
        return;
    view->setParent(contentView_);
    view->setGeometry(contentView_->rect());
    applyChildConstraints(view, 0);
    view->show();
}

void TVKViewFlipper::replaceView(QWidget *oldView, QWidget *view, std::function<void()> completionHandler) {
    if (!view || !contentView_) {
        if (completionHandler)
            completionHandler();
        return;
    }
    view->setParent(contentView_);
    view->setGeometry(contentView_->rect());
    applyChildConstraints(view, 0);
    auto *group = new QParallelAnimationGroup(this);
    // No start value is set, so the animation starts from the effect's current opacity, 0.0 here
    // and 1.0 for the old view.
    auto *in = new QPropertyAnimation(opacityEffect(view, 0.0), "opacity");
    in->setEndValue(1.0);
    in->setDuration(FadeDurationMs);
    group->addAnimation(in);
    if (oldView) {
        auto *out = new QPropertyAnimation(opacityEffect(oldView, 1.0), "opacity");
        out->setEndValue(0.0);
        out->setDuration(FadeDurationMs);
        group->addAnimation(out);
    }
    view->show();
    view->raise();
    QPointer<QWidget> oldRef = oldView, newRef = view;
    fade_ = group;
    pendingFadeEnd_ = [this, oldRef, newRef] {
        pendingFadeEnd_ = nullptr;
        if (newRef)
            newRef->setGraphicsEffect(nullptr);
        if (oldRef)
            detach(oldRef);
    };
    // The handler gets its own copy, since the function clears pendingFadeEnd_ while it runs and
    // would otherwise destroy itself.
    auto fadeEnd = pendingFadeEnd_;
    onStopped(group, this, [fadeEnd, completionHandler = std::move(completionHandler)] {
        fadeEnd();
        if (completionHandler)
            completionHandler();
    });
    group->start();
}

void TVKViewFlipper::replaceView(QWidget *oldView, QWidget *view, qint32 animationDirection,
                                 std::function<void()> completionHandler, std::function<void()> viewAppearHandler) {
    performSlide({oldView, view, animationDirection, std::move(completionHandler), std::move(viewAppearHandler)});
}

void TVKViewFlipper::performSlide(TVKReplaceViewInformation info) {
    QWidget *o = info.oldView;
    QWidget *n = info.view;
    if (o == n) {
        // Nothing to do; a queued request of this kind must not hold up the ones behind it.
        if (!transitionInProgress_ && !pending_.empty())
            performPendingViewReplacementIfExists();
        return;
    }
    if (transitionInProgress_) {
        TVKReplaceViewInformation queued = std::move(info);
        // A queued request starts from whatever the one before it will leave showing. During a
        // slide from A to B, requests B to C and then B to D are stored as B to C and C to D.
        queued.oldView = pending_.empty() ? QPointer<QWidget>(o) : pending_.back().view;
        pending_.push_back(std::move(queued));
        return;
    }
    if (!contentView_)
        return;
    if (info.animationDirection == 0) {
        if (n) {
            n->setParent(contentView_);
            n->setGeometry(contentView_->rect());
            applyChildConstraints(n, 0);
            n->show();
        }
        detach(o);
        if (info.viewAppearHandler)
            info.viewAppearHandler();
        if (info.completionHandler)
            info.completionHandler();
        performPendingViewReplacementIfExists();
        return;
    }

    const QRect b = contentView_->rect();
    const double w = b.x() + b.width();
    // In a 400-wide view, direction 1 gives 400: the new view moves from 400 to 0 and the old one
    // to -400. Other non-zero directions mirror this.
    const double s = info.animationDirection == 1 ? w : -w;
    // Null when this flipper did not pin the old view; it then stays still during the motion and
    // is removed in the clean-up.
    TVKLayoutConstraintPtr oldLeft = findLeftEdgeBindConstrain(o);
    TVKLayoutConstraintPtr newLeft;
    if (n) {
        n->setParent(contentView_);
        n->setGeometry(b.translated(int(s), 0));
        newLeft = applyChildConstraints(n, s);
        n->show();
    }
    // Stays set through the clean-up delay too, so a slide requested from completionHandler is
    // queued.
    setTransitionInProgress(true);

    auto *group = new QParallelAnimationGroup(this);
    if (oldLeft)
        group->addAnimation(constantAnimation(oldLeft, oldLeft->constant(), -s, SlideDurationMs));
    if (newLeft)
        group->addAnimation(constantAnimation(newLeft, s, 0.0, SlideDurationMs));
    slide_ = group;

    QPointer<QWidget> oldRef = o, newRef = n;
    // The end state of the slide: both views at their final offsets, the old view gone.
    auto cleanUpViews = [this, oldRef, newRef, oldLeft, newLeft, s] {
        pendingCleanUp_ = nullptr;
        if (oldLeft)
            oldLeft->setConstant(-s);
        if (newLeft)
            newLeft->setConstant(0.0);
        if (oldRef) {
            removeChildViewConstraints(oldRef);
            detach(oldRef);
        }
        if (newRef && newRef->window())
            newRef->window()->update();
    };
    pendingCleanUp_ = cleanUpViews;
    onStopped(group, this,
              [this, oldLeft, newLeft, s, cleanUpViews, info = std::move(info)]() mutable {
                  // Whether finished or cut short, the motion ends at its final positions.
                  if (oldLeft)
                      oldLeft->setConstant(-s);
                  if (newLeft)
                      newLeft->setConstant(0.0);
                  // The old view, by now moved out of sight, is removed only after this delay.
                  // Appear runs before the next request starts, so it sees its own view in place.
                  QTimer::singleShot(CleanUpDelayMs, this, [this, cleanUpViews, appear = info.viewAppearHandler] {
                      cleanUpViews();
                      if (appear)
                          appear();
                      performPendingViewReplacementIfExists();
                  });
                  if (info.completionHandler)
                      info.completionHandler();
              });
    group->start();
}

void TVKViewFlipper::performPendingViewReplacementIfExists() {
    if (pending_.empty()) {
        setTransitionInProgress(false);
        return;
    }
    TVKReplaceViewInformation next = std::move(pending_.front());
    pending_.pop_front();
    TVKLog(LogLevel::Debug, "TVKViewFlipper - Start pending transition...");
    // Must be cleared before performSlide, which would otherwise put the request back into the
    // queue.
    setTransitionInProgress(false);
    performSlide(std::move(next));
}

void TVKViewFlipper::removeView(QWidget *view) {
    detach(view);
}

// Null during the clean-up delay, although isTransitionInProgress is still true then.
QAbstractAnimation *TVKViewFlipper::runningAnimation() const {
    if (slide_ && slide_->state() == QAbstractAnimation::Running)
        return slide_;
    if (fade_ && fade_->state() == QAbstractAnimation::Running)
        return fade_;
    return nullptr;
}

} // namespace pravon
