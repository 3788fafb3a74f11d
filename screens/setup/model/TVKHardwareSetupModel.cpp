#include "screens/setup/model/TVKHardwareSetupModel.h"

#include "base/core/TVKLocalized.h"

namespace pravon {

QString TVKHardwareSetupModel::screenTitle() {
    return localized(QStringLiteral("Hardware Setup"));
}

QString TVKHardwareSetupModel::actionTitle() {
    return localized(QStringLiteral("Let's install ink and paper"));
}

QString TVKHardwareSetupModel::actionDescriptionText() {
    return localized(
        QStringLiteral("Follow the printed instructions that came with your device.\n\nAfter you've "
                       "completed ink and paper installation, select <b>Continue</b>."));
}

TVKHardwareSetupModel::Description TVKHardwareSetupModel::description(const QString &markedText) {
    static const QString open = QStringLiteral("<b>");
    static const QString close = QStringLiteral("</b>");
    Description result;
    result.text = markedText;
    const qsizetype boldStart = markedText.indexOf(open);
    if (boldStart < 0 || markedText.indexOf(close, boldStart + open.size()) < 0)
        return result;
    QString text = markedText;
    text.remove(boldStart, open.size());
    const qsizetype boldEnd = text.indexOf(close, boldStart);
    text.remove(boldEnd, close.size());
    result.text = text;
    result.styled = true;
    result.boldStart = boldStart;
    result.boldEnd = boldEnd;
    return result;
}

} // namespace pravon
