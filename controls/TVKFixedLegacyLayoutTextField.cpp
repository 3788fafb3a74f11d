#include "controls/TVKFixedLegacyLayoutTextField.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "controls/TVKFontsCollection.h"

#include <QFontMetricsF>
#include <cmath>

namespace pravon {

TVKFixedLegacyLayoutTextField::TVKFixedLegacyLayoutTextField(QWidget *parent) : QLabel(parent) {
    setFont(TVKFontsCollection::sharedCollection().textFieldFont());
    // A field shows its text as it is, whatever it looks like.
    setTextFormat(Qt::PlainText);
}

qreal TVKFixedLegacyLayoutTextField::com_qz_recalculateBaselineOffsetFromBottom(qint64 systemVersion) {
    const qreal offset = std::ceil(QFontMetricsF(TVKFontsCollection::sharedCollection().textFieldFont()).descent());
    return systemVersion >= 4 ? offset + 0.5 : offset;
}

QMarginsF TVKFixedLegacyLayoutTextField::alignmentRectInsets(const QMarginsF &inherited, qint64 systemVersion) {
    if (systemVersion > 2)
        return inherited;
    return {inherited.left() - 2, inherited.top(), inherited.right() - 2, inherited.bottom()};
}

qreal TVKFixedLegacyLayoutTextField::baselineOffsetFromBottom() const {
    return com_qz_recalculateBaselineOffsetFromBottom(TVKSystemVersionHelper::systemVersion());
}

} // namespace pravon
