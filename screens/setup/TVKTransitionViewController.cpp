/*
 * Animates two icons and a row of three points while one thing hands over to another. Starting
 * slides the icons from their current place out to their places in the form; a repeating timer
 * then makes the points fade in and out in turn, until stopping brings the icons back to the
 * centre and fades the points. Icon places are kept as offsets from the centre of the view, and
 * both slides begin at the current offsets, so a stop in the middle of a start continues from
 * there. The flag startInProgress_ tells a start that ran to its end from one cut short.
 */
#include "screens/setup/TVKTransitionViewController.h"

#include "ui_TransitionView.h"

#include <QApplication>

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace pravon {

TVKTransitionViewController::TVKTransitionViewController() : view_(new QWidget) {
    Ui::TransitionView ui;
    ui.setupUi(view_.data());
    points_ = {ui.leftBluePoint, ui.centerBluePoint, ui.rightBluePoint};
    iconImageView_ = ui.iconImageView;
    utilityIconImageView_ = ui.utilityIconImageView;
    animationTimer_.setInterval(StepMs);
    connect(&animationTimer_, &QTimer::timeout, this, &TVKTransitionViewController::animationTimerDidFire);
    // Comes last because it uses the points and icons taken from the form above.
    awakeFromNib();
}

TVKTransitionViewController::~TVKTransitionViewController() {
    // stop() reports the Stopped state at once, and that handler would start the points again and
    // call the completion on an object being destroyed. Disconnecting first prevents it.
    if (motion_) {
        disconnect(motion_, nullptr, this, nullptr);
        motion_->stop();
    }
    animationTimer_.stop();
    // Once a container has taken the view, the parent deletes it; only a view without a parent is
    // deleted here.
    if (view_ && !view_->parent())
        delete view_.data();
}

void TVKTransitionViewController::awakeFromNib() {
    for (auto *point : points_)
        point->setAlphaValue(0.0);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        iconImageView_->setPixmap(icon.pixmap(iconImageView_->size()));
    setIconAlpha(0.0);
    // The form's icon places are measured before setIconOffsets(0, 0) moves both icons to the
    // centre; in the other order the slide would have nowhere to go. An offset left of the centre
    // is negative.
    const double centre = view_->width() / 2.0;
    appIconPosition_ = iconImageView_->geometry().center().x() + 0.5 - centre;
    utilityIconPosition_ = utilityIconImageView_->geometry().center().x() + 0.5 - centre;
    setIconOffsets(0, 0);
}

void TVKTransitionViewController::setUtilityIcon(const QIcon &icon) {
    // The view and its parts go with the container that took the view.
    if (!view_)
        return;
    utilityIconImageView_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(utilityIconImageView_->size()));
}

void TVKTransitionViewController::setIconOffsets(double appOffset, double utilityOffset) {
    if (!view_)
        return;
    appIconOffset_ = appOffset;
    utilityIconOffset_ = utilityOffset;
    // The centre is worked out on each call, so offsets stay valid when the view's width changes.
    // In a view 400 wide, an icon 64 wide at offset -100 gets its left edge at 200 - 100 - 32 =
    // 68.
    const double centre = view_->width() / 2.0;
    iconImageView_->move(int(centre + appOffset - iconImageView_->width() / 2.0), iconImageView_->y());
    utilityIconImageView_->move(int(centre + utilityOffset - utilityIconImageView_->width() / 2.0),
                                utilityIconImageView_->y());
}

void TVKTransitionViewController::setIconAlpha(double alpha) {
    if (!view_)
        return;
    iconAlpha_ = alpha;
    // The effect is made on first use and then reused; the label owns it.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(iconImageView_->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(iconImageView_);
        iconImageView_->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void TVKTransitionViewController::startTransitionAnimationWithCompletionBlock(
    std::function<void()> completion) {
    setIconAlpha(1.0);
    startInProgress_ = true;
    auto *motion = new QVariantAnimation(this);
    motion->setStartValue(0.0);
    motion->setEndValue(1.0);
    motion->setDuration(StepMs);
    // Copied, because each step of the slide overwrites the members. With a start of 0 and a goal
    // of -100, t = 0.25 gives -25.
    const double fromApp = appIconOffset_, fromUtility = utilityIconOffset_;
    connect(motion, &QVariantAnimation::valueChanged, this, [this, fromApp, fromUtility](const QVariant &v) {
        const double t = v.toDouble();
        setIconOffsets(fromApp + (appIconPosition_ - fromApp) * t,
                       fromUtility + (utilityIconPosition_ - fromUtility) * t);
    });
    connect(
        motion, &QAbstractAnimation::stateChanged, this,
        [this, completion = std::move(completion)](QAbstractAnimation::State s, QAbstractAnimation::State) {
            // Stopped is reported both at the natural end and on stop(). A cleared flag means the
            // start was cut short, and then its completion is never called.
            if (s != QAbstractAnimation::Stopped || !startInProgress_)
                return;
            startInProgress_ = false;
            setIconOffsets(appIconPosition_, utilityIconPosition_);
            // The points start before the completion runs, so a completion that stops the
            // transition finds the timer running and ends it.
            startAnimation();
            if (completion)
                completion();
        });
    motion_ = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKTransitionViewController::startAnimation() {
    if (!view_)
        return;
    for (auto *point : points_)
        point->setAlphaValue(0.0);
    // Each tick advances the index before using it, so this is the position before the first step.
    // The first fade comes one interval after the timer starts.
    currentPointIndex_ = 1;
    startAnimationTimer();
}

void TVKTransitionViewController::startAnimationTimer() {
    // Starting a running timer again would begin its interval anew and delay the next tick.
    if (!animationTimer_.isActive())
        animationTimer_.start();
}

void TVKTransitionViewController::stopAnimationTimer() {
    animationTimer_.stop();
}

void TVKTransitionViewController::animationTimerDidFire() {
    if (!view_)
        return;
    // The index moves first, so the second nextPointIndex() below names the point after the one
    // fading out. Neither fade has a start value, so each begins at the point's current alpha.
    currentPointIndex_ = nextPointIndex();
    auto *group = new QParallelAnimationGroup(this);
    auto *out = new QPropertyAnimation(points_[currentPointIndex_], "alphaValue");
    out->setEndValue(0.0);
    out->setDuration(StepMs);
    auto *in = new QPropertyAnimation(points_[nextPointIndex()], "alphaValue");
    in->setEndValue(1.0);
    in->setDuration(StepMs);
    group->addAnimation(out);
    group->addAnimation(in);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKTransitionViewController::stopTransitionAnimationWithCompletionBlock(
    std::function<void()> completion) {
    stopAnimationTimer();
    // Cleared before motion_->stop(), whose handler would otherwise put the icons at their outer
    // places and start the timer again. Stopping the groups below also ends an earlier stop that
    // is still running, and its completion is then called at once.
    startInProgress_ = false;
    if (motion_)
        motion_->stop();
    // Running point fades end where they are; the stop fades every point out.
    for (auto *animation : findChildren<QParallelAnimationGroup *>(QString(), Qt::FindDirectChildrenOnly))
        animation->stop();
    auto *group = new QParallelAnimationGroup(this);
    auto *motion = new QVariantAnimation;
    motion->setStartValue(1.0);
    motion->setEndValue(0.0);
    motion->setDuration(StepMs);
    // Read after the start's slide has ended, so the way back begins where the icons are: from
    // -100, t = 0.25 gives -25.
    const double fromApp = appIconOffset_, fromUtility = utilityIconOffset_;
    connect(motion, &QVariantAnimation::valueChanged, this, [this, fromApp, fromUtility](const QVariant &v) {
        const double t = v.toDouble();
        setIconOffsets(fromApp * t, fromUtility * t);
    });
    group->addAnimation(motion);
    for (auto *point : points_) {
        auto *fade = new QPropertyAnimation(point, "alphaValue");
        fade->setEndValue(0.0);
        fade->setDuration(StepMs);
        group->addAnimation(fade);
    }
    connect(
        group, &QAbstractAnimation::stateChanged, this,
        [this, completion = std::move(completion)](QAbstractAnimation::State s, QAbstractAnimation::State) {
            // Runs at the natural end and when the group is cut short, so the resting state is set
            // outright before the completion is called.
            if (s != QAbstractAnimation::Stopped)
                return;
            setIconOffsets(0, 0);
            for (auto *point : points_)
                point->setAlphaValue(0.0);
            setIconAlpha(0.0);
            if (completion)
                completion();
        });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace pravon
