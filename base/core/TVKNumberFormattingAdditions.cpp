#include "base/core/TVKNumberFormattingAdditions.h"

#include "platform/foundation/Bundle.h"

#include <QLocale>
#include <cmath>

namespace pravon::TVKNumberFormattingAdditions {

namespace {

// Texts of the strings table use Qt's "%1" placeholder, so that a translation can never
// change how the argument is read. Without a translation the English text applies.
QString formatText(const QString &key) {
    QString english = QStringLiteral("%1 TB");
    if (key == QLatin1String("TVKByteSizeFormat"))
        english = QStringLiteral("%1 byte");
    else if (key == QLatin1String("TVKBytesSizeFormat"))
        english = QStringLiteral("%1 bytes");
    else if (key == QLatin1String("TVKKBSizeFormat"))
        english = QStringLiteral("%1 KB");
    else if (key == QLatin1String("TVKMBSizeFormat"))
        english = QStringLiteral("%1 MB");
    else if (key == QLatin1String("TVKGBSizeFormat"))
        english = QStringLiteral("%1 GB");
    const QString text = Bundle::mainBundle().localizedString(key, english);
    return text.contains(QLatin1String("%1")) ? text : english;
}

} // namespace

TVKSizeFormatChoice com_qz_tarvik_customHumanReadableFileSizeChoice(quint64 n) {
    if (n == 1)
        return {QStringLiteral("TVKByteSizeFormat"), QVariant::fromValue<quint64>(n)};
    if (n < 1000)
        return {QStringLiteral("TVKBytesSizeFormat"), QVariant::fromValue<quint64>(n)};
    if (n < 1000000)
        return {QStringLiteral("TVKKBSizeFormat"),
                QVariant::fromValue<quint64>(static_cast<quint64>(std::llround(double(n) / 1000.0)))};
    if (n < 1000000000)
        return {QStringLiteral("TVKMBSizeFormat"), QVariant(double(n) / 1e6)};
    if (n < 1000000000000ULL)
        return {QStringLiteral("TVKGBSizeFormat"), QVariant(double(n) / 1e9)};
    return {QStringLiteral("TVKTBSizeFormat"), QVariant(double(n) / 1e12)};
}

QString com_qz_tarvik_customHumanReadableFileSize(quint64 byteCount) {
    const TVKSizeFormatChoice choice = com_qz_tarvik_customHumanReadableFileSizeChoice(byteCount);
    const QString text = formatText(choice.formatKey);
    if (choice.argument.typeId() == QMetaType::Double)
        return text.arg(choice.argument.toDouble(), 0, 'f', 1);
    return text.arg(choice.argument.toULongLong());
}

QString com_qz_tarvik_humanReadableFileSize(quint64 byteCount) {
    return QLocale().formattedDataSize(static_cast<qint64>(std::min<quint64>(byteCount, quint64(INT64_MAX))), 1,
                                       QLocale::DataSizeSIFormat);
}

QString com_qz_tarvik_humanReadableFileSizeStringValue(const QVariant &number) {
    return com_qz_tarvik_humanReadableFileSize(number.toULongLong());
}

} // namespace pravon::TVKNumberFormattingAdditions
