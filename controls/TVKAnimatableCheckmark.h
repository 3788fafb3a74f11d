// A stand-alone check mark that draws itself in blue within 0.5 seconds, stays blue until 0.75
// seconds and turns grey by 1.5 seconds; the completion runs once both animations have stopped.
// A start during an animation is ignored (its completion never runs). Role "Checkmark",
// described by "Verify" (strings table "Accessibility"). Main thread only.
#pragma once

#include <QColor>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

#include <QVariantAnimation>

namespace pravon {

class TVKAnimatableCheckmark : public QWidget {
    Q_OBJECT
public:
    explicit TVKAnimatableCheckmark(QWidget *parent = nullptr);

    static QColor selectedColor() { return QColor(20, 140, 219); }
    static QColor deselectedColor() { return QColor::fromRgbF(0.4f, 0.4f, 0.4f); }

    void startAnimatingWithCompletionBlock(std::function<void()> completion);
    void stopAnimating();
    void reset();
    void displayWithoutAnimation();
    bool isAnimating() const { return animating_; }
    QSet<QString> remainingAnimationIdentifiers() const { return remaining_; }
    double strokeEnd() const { return strokeEnd_; }
    QColor strokeColor() const { return strokeColor_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animationDidStop(const QString &identifier);

    bool animating_ = false;
    QSet<QString> remaining_;
    std::function<void()> completionBlock_;
    double strokeEnd_ = 0.0;
    QColor strokeColor_ = selectedColor();
    QPointer<QVariantAnimation> shapeAnimation_;
    QPointer<QVariantAnimation> colorAnimation_;
};

} // namespace pravon
