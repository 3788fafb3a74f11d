/*
 * Draws a check mark from two values, how much of the stroke shows and its colour, and moves them
 * with two animations started together. Ticks store a value and ask for a repaint; a stop writes
 * the final value and reports to animationDidStop, which runs the completion once both have
 * stopped. An early stop passes through the same handlers.
 */
#include "controls/TVKAnimatableCheckmark.h"

#include "controls/TVKCheckmarkLayerFactory.h"
#include "platform/foundation/Bundle.h"

#include <QPainter>
#include <QVariantAnimation>

namespace pravon {

namespace {
const QString ShapeIdentifier = QStringLiteral("shapeAnimationIdentifier");
const QString ColorIdentifier = QStringLiteral("colorAnimationIdentifier");
} // namespace

TVKAnimatableCheckmark::TVKAnimatableCheckmark(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Checkmark"));
    setAccessibleDescription(Bundle::mainBundle().localizedString(QStringLiteral("Verify"), {}, QStringLiteral("Accessibility")));
}

void TVKAnimatableCheckmark::startAnimatingWithCompletionBlock(std::function<void()> completion) {
    if (animating_)
        return;
    animating_ = true;
    completionBlock_ = std::move(completion);
    strokeEnd_ = 1.0;
    strokeColor_ = deselectedColor();
    // Both names are entered before either animation starts: the stroke stops after 500 ms and the
    // colour after 1500 ms, so the first stop must still find a name left in the set.
    remaining_ = {ShapeIdentifier, ColorIdentifier};

    if (!shapeAnimation_) {
        auto *shape = new QVariantAnimation(this);
        shape->setStartValue(0.0);
        shape->setEndValue(1.0);
        shape->setDuration(500);
        shape->setEasingCurve(QEasingCurve::OutCubic);
        connect(shape, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            strokeEnd_ = v.toDouble();
            update();
        });
        // The stop signal also comes when stop() cuts the run short, so the full stroke is written
        // here and not left to the last tick.
        connect(shape, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State s, QAbstractAnimation::State) {
            if (s == QAbstractAnimation::Stopped) {
                strokeEnd_ = 1.0;
                animationDidStop(ShapeIdentifier);
            }
        });
        shapeAnimation_ = shape;
        shape->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (!colorAnimation_) {
        auto *color = new QVariantAnimation(this);
        color->setDuration(1500);
        color->setKeyValueAt(0.0, selectedColor());
        // Equal keys at 0 and 0.5 hold the colour for 0.5 * 1500 = 750 ms; the fade takes the
        // other 750 ms.
        color->setKeyValueAt(0.5, selectedColor());
        color->setKeyValueAt(1.0, deselectedColor());
        connect(color, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            strokeColor_ = v.value<QColor>();
            update();
        });
        connect(color, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State s, QAbstractAnimation::State) {
            if (s == QAbstractAnimation::Stopped) {
                strokeColor_ = deselectedColor();
                animationDidStop(ColorIdentifier);
            }
        });
        colorAnimation_ = color;
        color->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void TVKAnimatableCheckmark::animationDidStop(const QString &identifier) {
    remaining_.remove(identifier);
    update();
    if (!remaining_.isEmpty())
        return;
    animating_ = false;
    // The flag is cleared and the block moved out before the call, so the completion sees
    // isAnimating() false and is not kept afterwards.
    auto completion = std::move(completionBlock_);
    completionBlock_ = nullptr;
    if (completion)
        completion();
}

void TVKAnimatableCheckmark::stopAnimating() {
    if (!animating_)
        return;
    // stop() reaches animationDidStop before it returns, so the completion has to be gone by then
    // or it would run for a cancelled animation.
    completionBlock_ = nullptr;
    remaining_.clear();
    if (shapeAnimation_)
        shapeAnimation_->stop();
    if (colorAnimation_)
        colorAnimation_->stop();
    animating_ = false;
}

void TVKAnimatableCheckmark::reset() {
    stopAnimating();
    // Has to follow the stop, whose handler sets the stroke to 1.0.
    strokeEnd_ = 0.0;
    update();
}

void TVKAnimatableCheckmark::displayWithoutAnimation() {
    strokeEnd_ = 1.0;
    strokeColor_ = deselectedColor();
    update();
}

void TVKAnimatableCheckmark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    TVKCheckmarkLayerFactory::draw(painter, rect(), strokeEnd_, strokeColor_);
}

} // namespace pravon
