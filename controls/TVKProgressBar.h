// A horizontal progress bar drawn from three-slice images ("ProgressEmpty_L/_C/_R" and
// "ProgressFull_L/_C/_R"; a plain drawing stands in for a missing image): a determinate fill, or
// an indeterminate mode in which two lights glide along the bar, 0.3 bar widths per second,
// redrawn every 0.02 seconds by a timer that exists only while the bar is indeterminate.
// Main thread only; owns its images and timer.
#pragma once

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace pravon {

class TVKProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double ProgressEpsilon = 0.0001;
    static constexpr int LightTimerIntervalMs = 20;

    explicit TVKProgressBar(QWidget *parent = nullptr);

    double progress() const { return progress_; }
    // Changes of 0.0001 or less are ignored.
    void setProgress(double progress);
    bool isProgressIndeterminate() const { return lightAnimationTimer_ != nullptr; }
    void setProgressIndeterminate(bool indeterminate);
    QTimer *lightAnimationTimer() const { return lightAnimationTimer_; }
    // How many redraws were requested (for tests of the redraw rule).
    int redrawRequests() const { return redrawRequests_; }

    // A light that passes 1.125 bar widths starts again at about -0.125.
    static double normalizeLightPosition(double x);

    // What the determinate drawing paints: "empty", "full" or "both" (empty then a clipped full).
    enum class Fill { Empty, Full, Both };
    static Fill fillForProgress(double progress);

protected:
    void paintEvent(QPaintEvent *event) override;
    // The image of that name from the main bundle, or a null pixmap.
    virtual QPixmap imageNamed(const QString &name) const;

private:
    QPixmap imageWithLeft(const QString &left, const QString &center, const QString &right, bool full) const;
    QPixmap emptyImage();
    QPixmap fullImage();
    QPixmap lightImage();
    void displayProgress(QPainter &painter);
    void displayAnimation(QPainter &painter);

    double progress_ = 0.0;
    bool indeterminate_ = false;
    QTimer *lightAnimationTimer_ = nullptr;
    double baseLightPosition_ = 0.0;
    QDateTime lastUpdateDate_;
    QPixmap empty_, full_, light_;
    int redrawRequests_ = 0;
};

} // namespace pravon
