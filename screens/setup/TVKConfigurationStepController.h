// The base of a numbered configuration step of the connect screen: a header row (number image,
// title, three-state progress indicator) that is always shown and a content area below it that is
// shown only while the step is expanded (TVKConfigurationStepsContainer expands one step at a
// time). The base keeps the header's selected look and the progress state and tells its delegate
// of every progress change; the screen that owns the step decides both.
//
// A subclass builds its view from its own interface file and hands the base the view and its
// header outlets (setOutlets), which hides the content area. The step's own view (contentView) is
// a frame around that view: however short the frame is made (an expansion or collapse animates
// its height), the interface file's view keeps the height its layout needs and is clipped at the
// frame's bottom, so that the content area never lies over the header row. The class values
// (number images and title colours) are virtuals a subclass overrides. Main thread only; owns its
// view until the view is placed in a container (the container's view owns it then); the delegate
// is not owned and is cleared by whoever set it.
#pragma once

#include "controls/TVKProgressIndicator.h"
#include "screens/setup/ITVKConfigurationStepController.h"
#include "screens/setup/TVKConfigurationStepControllerDelegate.h"

#include <QColor>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QVariantAnimation;

namespace pravon {

class TVKConfigurationStepController : public QObject, public ITVKConfigurationStepController {
    Q_OBJECT
public:
    static constexpr double DefaultHeaderHeight = 66.0;
    static constexpr double DefaultEntireContentHeight = 214.0;
    // The length of the selected look's colour change when animated.
    static constexpr int AnimationDurationMs = 250;

    ~TVKConfigurationStepController() override;

    // The controller's own view.
    QWidget *contentView() override { return view_; }
    double headerHeight() const override { return DefaultHeaderHeight; }
    double entireContentHeight() const override { return DefaultEntireContentHeight; }

    // Subclasses that override these call the base first.
    void stepContentWillExpand(bool animated) override;
    void stepContentDidExpand(bool animated) override;
    void stepContentWillCollapse(bool animated) override;
    void stepContentDidCollapse(bool animated) override;

    QLabel *stepTextLabel() const { return stepTextLabel_; }
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }
    QWidget *containerView() const { return containerView_; }
    QLabel *stepNumberImageView() const { return stepNumberImageView_; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    // Nothing happens when the value is unchanged; otherwise the number image and the title's
    // colour follow (the colour animated when asked) and the progress indicator is told.
    void setSelected(bool selected, bool animated);
    // The content area has finished expanding and is shown.
    bool isContentVisible() const { return contentVisible_; }

    TVKConfigurationStepControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKConfigurationStepControllerDelegate *delegate) { delegate_ = delegate; }

    // The progress indicator's state (0 not started, 1 in progress, 2 completed); 0 before the
    // view is loaded.
    unsigned progressState() const;
    void setProgressState(unsigned state) { setProgressState(state, false); }
    // Sets the indicator's state and tells the delegate, also when the state did not change.
    void setProgressState(unsigned state, bool animated);

    // Class values; subclasses override the images.
    virtual QPixmap selectedStepNumberImage() const { return {}; }
    virtual QPixmap unselectedStepNumberImage() const { return {}; }
    virtual QColor selectedStepColor() const;
    virtual QColor unselectedStepColor() const;

    // A number image of the images resources ("Number_1", say) at the header's size.
    static QPixmap stepNumberImageNamed(const QString &name);

protected:
    TVKConfigurationStepController();

    struct Outlets {
        QWidget *view = nullptr;
        QLabel *stepTextLabel = nullptr;
        TVKProgressIndicator *progressIndicator = nullptr;
        QWidget *containerView = nullptr;
        QLabel *stepNumberImageView = nullptr;
    };
    // Called once by the subclass after its interface file built the view; runs awakeFromNib.
    // The view goes into the step's frame, which takes its size.
    void setOutlets(const Outlets &outlets);
    // The height that shows the header row and the whole content area at the step's width: the
    // least an expanded step can be given without cutting its content off.
    double heightToShowContent() const;
    // Hides the content area; subclasses that override it call the base first.
    virtual void awakeFromNib();
    // Lays the interface file's view out anew in the step's frame, at the height its content
    // needs now. The base does it as the content area is shown or hidden; a subclass that changes
    // the content as it expands calls it once it has.
    void placeContent();

private:
    void setTitleColour(const QColor &colour);

    QPointer<QWidget> view_;
    QPointer<QLabel> stepTextLabel_;
    QPointer<TVKProgressIndicator> progressIndicator_;
    QPointer<QWidget> containerView_;
    QPointer<QLabel> stepNumberImageView_;
    QPointer<QVariantAnimation> colourAnimation_;
    bool selected_ = false;
    bool contentVisible_ = false;
    TVKConfigurationStepControllerDelegate *delegate_ = nullptr;
};

} // namespace pravon
