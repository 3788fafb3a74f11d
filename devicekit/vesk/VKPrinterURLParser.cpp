/*
 * Pulls names and serial numbers out of printer URI text with regular expressions, answering
 * nothing when a pattern does not fit.
 */
#include "devicekit/vesk/VKPrinterURLParser.h"

#include "devicekit/url/VKURL.h"

#include <QRegularExpression>

namespace pravon {

std::optional<VKPrinterURLParser::BonjourName> VKPrinterURLParser::parseBonjourURL(const QString &uri) {
    const std::optional<QString> host = VKURL::hostFromURI(uri, nullptr);
    if (!host || host->isEmpty())
        return std::nullopt;
    // The first group is greedy, so dots inside the service name stay in the name:
    // "Office.2._ipp._tcp.local." gives "Office.2", "_ipp._tcp" and "local.". The last group needs
    // at least one character, which keeps the final dot with the domain.
    static const QRegularExpression expression(QStringLiteral("^(.+)\\.(.+\\..+)\\.(.+)$"));
    const QRegularExpressionMatch match = expression.match(*host);
    if (!match.hasMatch())
        return std::nullopt;
    return BonjourName{match.captured(1), match.captured(2), match.captured(3)};
}

std::optional<QString> VKPrinterURLParser::serialNumberFromUSBURL(const QString &uri) {
    if (uri.size() > VKURL::MaxURITextLength)
        return std::nullopt;
    // The question mark may be written escaped.
    static const QRegularExpression expression(QStringLiteral("[\\?, \\%3F].*serial=([^&]+)"));
    const QRegularExpressionMatch match = expression.match(uri);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace pravon
