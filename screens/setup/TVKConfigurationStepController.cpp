#include "screens/setup/TVKConfigurationStepController.h"

#include "controls/TVKCellImages.h"
#include "controls/TVKProgressIndicator.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QVariantAnimation>

#include <algorithm>

namespace pravon {

namespace {

constexpr int NumberImageSize = 30;

// The step's own view: a frame whose height the steps container sets (the header row's while
// collapsed, the whole step's while expanded, every height between while it animates), holding
// the view of the step's interface file. That view is never laid out shorter than its layout needs
// at the frame's width: below that height its layout would squeeze the content area over the
// header row (and the content's rows over one another). Taller than the frame, the view's lower
// part is clipped, so an expanding step uncovers its content from the top and a collapsing one
// covers it up.
class StepFrame : public QWidget {
public:
    explicit StepFrame(QWidget *body) : body_(body) {
        resize(body->size());
        body->setParent(this);
        body->move(0, 0);
        body->installEventFilter(this);
        placeBody();
    }
    // The frame's width needs are its content's; its height is the container's to set.
    QSize sizeHint() const override { return body_ ? body_->sizeHint() : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override {
        return body_ ? QSize(body_->minimumSizeHint().width(), 0) : QWidget::minimumSizeHint();
    }

    // Gives the view the height its layout needs now. Showing or hiding the content area changes
    // that at once: the view's layout is redone as the content area is shown, before any posted
    // event is handled.
    void placeBody() {
        if (!body_)
            return;
        // The layouts inside the view redone from the innermost out, so that a text or a button
        // changed a moment ago counts now (otherwise it reaches the view's own layout only through
        // a chain of posted events, and a picture could be painted of the content squeezed).
        const QList<QWidget *> inside = body_->findChildren<QWidget *>();
        for (auto it = inside.crbegin(); it != inside.crend(); ++it)
            if (QLayout *layout = (*it)->layout(); layout && !(*it)->isHidden())
                layout->activate();
        int needed = body_->minimumSizeHint().height();
        if (body_->hasHeightForWidth())
            needed = std::max(needed, body_->heightForWidth(width()));
        if (QLayout *layout = body_->layout())
            needed = std::max(needed, layout->totalMinimumSize().height());
        body_->setGeometry(0, 0, width(), std::max(height(), needed));
    }

protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest)
            placeBody();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        placeBody();
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A change of what the content needs (a text, a button shown) re-sizes the view.
        if (watched == body_ && event->type() == QEvent::LayoutRequest)
            placeBody();
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> body_;
};
} // namespace

TVKConfigurationStepController::TVKConfigurationStepController() = default;

TVKConfigurationStepController::~TVKConfigurationStepController() {
    // A view not yet placed in a container is still ours.
    if (view_ && !view_->parent())
        delete view_.data();
}

void TVKConfigurationStepController::setOutlets(const Outlets &outlets) {
    view_ = outlets.view ? new StepFrame(outlets.view) : nullptr;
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
    placeContent();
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
    placeContent();
}

void TVKConfigurationStepController::placeContent() {
    if (auto *frame = dynamic_cast<StepFrame *>(view_.data()))
        frame->placeBody();
}

QColor TVKConfigurationStepController::selectedStepColor() const {
    static const QColor colour = QColor::fromRgbF(0.0f, 150.0f / 255.0f, 214.0f / 255.0f, 1.0f);
    return colour;
}

QColor TVKConfigurationStepController::unselectedStepColor() const {
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
}

double TVKConfigurationStepController::heightToShowContent() const {
    if (!containerView_)
        return headerHeight();
    // The content area's preferred height at the width it has (or will have) in the step.
    int width = view_ ? view_->width() : containerView_->width();
    if (QLayout *layout =
            containerView_->parentWidget() ? containerView_->parentWidget()->layout() : nullptr) {
        const QMargins margins = layout->contentsMargins();
        width -= margins.left() + margins.right();
    }
    const int content = containerView_->hasHeightForWidth() && width > 0
                            ? containerView_->heightForWidth(width)
                            : containerView_->sizeHint().height();
    return headerHeight() + std::max(0, content);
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
