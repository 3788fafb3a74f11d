// A three-state progress indicator: nothing (0, not started), a spinning image (1, in progress)
// or a check mark drawn stroke by stroke (2, completed), blue when selected and grey otherwise.
// Its look follows the state whenever it is shown and is brought up to date, without animation,
// each time it is shown. Drawing happens in its container child (TVKProgressIndicatorContainer),
// which also carries the accessibility role. Main thread only; owns its container and animations.
#pragma once

#include "controls/TVKProgressIndicatorContainer.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

#include <QVariantAnimation>

namespace pravon {

class TVKProgressIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int Tag = 99;
    static constexpr int SpinPeriodMs = 500;

    explicit TVKProgressIndicator(QWidget *parent = nullptr);
    // Running animations go first: their handlers use this object.
    ~TVKProgressIndicator() override;

    unsigned state() const { return state_; }
    void setState(unsigned state) { setState(state, false); }
    void setState(unsigned state, bool animated);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    void setSelected(bool selected, bool animated);
    int tag() const { return Tag; }

    TVKProgressIndicatorContainer *container() const { return container_; }
    static QPixmap spinImage();
    static QColor selectedColor() { return QColor(46, 148, 214); }
    static QColor deselectedColor() { return QColor(204, 204, 204); }

    void startAnimating();
    void stopAnimating();
    bool isSpinning() const;

    // What is drawn now (for the container's painting and for tests).
    bool spinVisible() const { return spinVisible_; }
    bool checkmarkVisible() const { return checkmarkVisible_; }
    double strokeEnd() const { return strokeEnd_; }
    QColor strokeColor() const { return strokeColor_; }
    double spinAngle() const { return spinAngle_; }

    void paintContent(QPainter &painter);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateUIAnimated(bool animated, int durationMs);
    void animateStroke(double to, const QColor &color, bool animated, int durationMs, std::function<void()> done);

    unsigned state_ = 0;
    bool selected_ = false;
    TVKProgressIndicatorContainer *container_;
    bool spinVisible_ = false;
    bool checkmarkVisible_ = false;
    double strokeEnd_ = 0.0;
    QColor strokeColor_ = deselectedColor();
    double spinAngle_ = 0.0;
    QPointer<QVariantAnimation> spin_;
    QPointer<QVariantAnimation> stroke_;
};

} // namespace pravon
