// A segmented control of outlined tabs drawn by TVKSegmentedButtonCell, which tracks the
// pointer per segment (the segment under it is outlined darker; -1 when the pointer leaves,
// when the window resigns active, or when no segment is under it) and works with the keyboard:
// left and right move the key segment with wrap-around, space or Return selects it. Emits
// segmentSelected on a selection by the user. Main thread only; owns its cell.
#pragma once

#include "controls/TVKSegmentedButtonCell.h"

#include <QWidget>

namespace pravon {

class TVKMouseHoverSegmentControl : public QWidget {
    Q_OBJECT
public:
    explicit TVKMouseHoverSegmentControl(QWidget *parent = nullptr);

    TVKSegmentedButtonCell *cell() { return &cell_; }
    void setLabels(const QStringList &labels);
    int selectedSegment() const { return cell_.selectedSegment(); }
    void setSelectedSegment(int segment);
    // Selects the segment as the user's choice (a click, the keyboard, a screen reader's press):
    // emits segmentSelected.
    void selectSegmentAsUser(int segment);
    // The segment at a point of the control, -1 for none.
    int segmentAt(const QPoint &point) const;
    void resetMouseHoverState();
    // Re-evaluates the segment under the pointer from its present position.
    void updateMouseHoverState();

    QSize sizeHint() const override;

signals:
    void segmentSelected(int segment);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setSegmentUnderMouse(int segment);
    void moveKeySegment(bool forward);
    void updateAccessibleDescription();

    TVKSegmentedButtonCell cell_;
};

} // namespace pravon
