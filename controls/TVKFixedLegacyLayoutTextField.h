// A single-line label in the text field font whose baseline and alignment follow the layout of
// the running system profile: the baseline lies the font's descent (rounded up) above the
// bottom, half a point more from 10.11 on; up to 10.9 the left and right alignment insets are 2
// smaller. Main thread only.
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
