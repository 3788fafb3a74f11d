// A single-line label (plain text) in the text field font whose baseline and alignment follow the layout of
// the running system profile: the baseline lies the font's descent (rounded up) above the
// bottom, half a point more from 10.11 on; up to 10.9 the left and right alignment insets are 2
// smaller. Main thread only.
//
// The two corrections are answered (baselineOffsetFromBottom, alignmentRectInsets) but change
// nothing on screen, by design: Qt's layouts place widgets by their geometry and never line up
// neighbours by baseline or alignment rectangle, and QLabel places its own text. They stay so that
// the profile's values remain available to code that does align by baseline.
#pragma once

#include <QLabel>
#include <QMargins>

namespace pravon {

class TVKFixedLegacyLayoutTextField : public QLabel {
    Q_OBJECT
public:
    explicit TVKFixedLegacyLayoutTextField(QWidget *parent = nullptr);
    // For the profile's system-version ordinal.
    static qreal com_qz_recalculateBaselineOffsetFromBottom(qint64 systemVersion);
    static QMarginsF alignmentRectInsets(const QMarginsF &inherited, qint64 systemVersion);
    qreal baselineOffsetFromBottom() const;
};

} // namespace pravon
