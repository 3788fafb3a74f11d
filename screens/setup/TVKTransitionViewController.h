// The animated hand-over view of the finish screen: the application's icon and the icon of the
// application being opened slide apart while three points light up one after the other (left,
// centre, right, every 0.4 seconds) until the view is stopped. Main thread only; owns its view
// (built from the interface file "TransitionView") until a container takes it, and its animations
// and timer.
#pragma once

#include "controls/TVKBluePointProgressView.h"

#include <QIcon>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <array>
#include <functional>
#include <memory>

namespace pravon {

class TVKTransitionViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int StepMs = 400;

    TVKTransitionViewController();
    ~TVKTransitionViewController() override;

    // The view; a container it is placed in owns it then (null once the container destroyed it).
    QWidget *view() const { return view_.data(); }
    std::array<TVKBluePointProgressView *, 3> points() const { return points_; }
    unsigned currentPointIndex() const { return currentPointIndex_; }
    unsigned nextPointIndex() const { return (currentPointIndex_ + 1) % 3; }
    QLabel *iconImageView() const { return iconImageView_; }
    QLabel *utilityIconImageView() const { return utilityIconImageView_; }
    void setUtilityIcon(const QIcon &icon);
    // The icons' end positions: horizontal offsets of their centres from the view's centre.
    double appIconPosition() const { return appIconPosition_; }
    double utilityIconPosition() const { return utilityIconPosition_; }
    // The icons' current offsets.
    double appIconOffset() const { return appIconOffset_; }
    double utilityIconOffset() const { return utilityIconOffset_; }
    double iconAlpha() const { return iconAlpha_; }
    bool isAnimationTimerRunning() const { return animationTimer_.isActive(); }

    void startTransitionAnimationWithCompletionBlock(std::function<void()> completion);
    void stopTransitionAnimationWithCompletionBlock(std::function<void()> completion);

private:
    void awakeFromNib();
    void startAnimation();
    void startAnimationTimer();
    void stopAnimationTimer();
    void animationTimerDidFire();
    void setIconOffsets(double appOffset, double utilityOffset);
    void setIconAlpha(double alpha);

    QPointer<QWidget> view_;
    std::array<TVKBluePointProgressView *, 3> points_{};
    QLabel *iconImageView_ = nullptr;
    QLabel *utilityIconImageView_ = nullptr;
    unsigned currentPointIndex_ = 0;
    double appIconPosition_ = 0, utilityIconPosition_ = 0;
    double appIconOffset_ = 0, utilityIconOffset_ = 0;
    double iconAlpha_ = 0;
    QTimer animationTimer_;
    QPointer<QVariantAnimation> motion_;
    // Set by a start, cleared by a stop: a stop during the start's motion keeps the points from
    // starting and the start's block from running afterwards.
    bool startInProgress_ = false;
};

} // namespace pravon
