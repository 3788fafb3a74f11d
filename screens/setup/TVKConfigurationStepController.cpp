#include "screens/setup/TVKConfigurationStepController.h"

#include "controls/TVKCellImages.h"
#include "controls/TVKProgressIndicator.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QVariantAnimation>

namespace pravon {

namespace {

constexpr int NumberImageSize = 30;

} // namespace

TVKConfigurationStepController::TVKConfigurationStepController() = default;

TVKConfigurationStepController::~TVKConfigurationStepController() {
    // A view not yet placed in a container is still ours.
    if (view_ && !view_->parent())
        delete view_.data();
}

void TVKConfigurationStepController::setOutlets(const Outlets &outlets) {
    view_ = outlets.view;
    stepTextLabel_ = outlets.stepTextLabel;
    progressIndicator_ = outlets.progressIndicator;
    containerView_ = outlets.containerView;
    stepNumberImageView_ = outlets.stepNumberImageView;
    awakeFromNib();
}

void TVKConfigurationStepController::awakeFromNib() {
    if (containerView_)
        containerView_->hide();
    // The unselected look from the start, so that the header never shows the designer's colours.
    if (stepNumberImageView_)
        stepNumberImageView_->setPixmap(unselectedStepNumberImage());
    setTitleColour(unselectedStepColor());
}

void TVKConfigurationStepController::stepContentWillExpand(bool) {
    if (containerView_)
        containerView_->show();
}

void TVKConfigurationStepController::stepContentDidExpand(bool) {
    contentVisible_ = true;
}

void TVKConfigurationStepController::stepContentWillCollapse(bool) {
    contentVisible_ = false;
}

void TVKConfigurationStepController::stepContentDidCollapse(bool) {
    if (containerView_)
        containerView_->hide();
}

QColor TVKConfigurationStepController::selectedStepColor() const {
    static const QColor colour = QColor::fromRgbF(0.0f, 150.0f / 255.0f, 214.0f / 255.0f, 1.0f);
    return colour;
}

QColor TVKConfigurationStepController::unselectedStepColor() const {
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
}

QPixmap TVKConfigurationStepController::stepNumberImageNamed(const QString &name) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap =
        QPixmap::fromImage(TVKCellImages::imageNamed(name, QSize(NumberImageSize, NumberImageSize), ratio));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void TVKConfigurationStepController::setTitleColour(const QColor &colour) {
    if (!stepTextLabel_)
        return;
    QPalette palette = stepTextLabel_->palette();
    palette.setColor(QPalette::WindowText, colour);
    stepTextLabel_->setPalette(palette);
}

void TVKConfigurationStepController::setSelected(bool selected, bool animated) {
    if (selected == selected_)
        return;
    selected_ = selected;
    const QColor colour = selected ? selectedStepColor() : unselectedStepColor();
    const QPixmap image = selected ? selectedStepNumberImage() : unselectedStepNumberImage();
    if (colourAnimation_) {
        // The new look takes over from wherever the running change has got to.
        colourAnimation_->disconnect(this);
        colourAnimation_->stop();
    }
    if (stepNumberImageView_)
        stepNumberImageView_->setPixmap(image);
    if (animated && stepTextLabel_) {
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(stepTextLabel_->palette().color(QPalette::WindowText));
        animation->setEndValue(colour);
        animation->setDuration(AnimationDurationMs);
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setTitleColour(value.value<QColor>()); });
        // Stopped early or run out, the title ends in the colour of the current look.
        connect(animation, &QVariantAnimation::stateChanged, this,
                [this, colour](QAbstractAnimation::State state) {
                    if (state == QAbstractAnimation::Stopped)
                        setTitleColour(colour);
                });
        colourAnimation_ = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        setTitleColour(colour);
    }
    if (progressIndicator_)
        progressIndicator_->setSelected(selected, animated);
}

unsigned TVKConfigurationStepController::progressState() const {
    return progressIndicator_ ? progressIndicator_->state() : 0;
}

void TVKConfigurationStepController::setProgressState(unsigned state, bool animated) {
    if (progressIndicator_)
        progressIndicator_->setState(state, animated);
    if (delegate_)
        delegate_->configurationStepControllerDidChangeProgressState(this, state);
}

} // namespace pravon
