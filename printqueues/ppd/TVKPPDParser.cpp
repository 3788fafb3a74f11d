/*
 * Finds the values of a few PPD keywords with one expression per keyword, and builds changed PPD
 * texts line by line. Two helpers make the expressions, quoted and bare, and a macro wraps each in
 * a function that owns one shared object. Readings of a single value go through value(), which
 * answers none without a text. The two rewriting operations need no parser object: they split the
 * text into lines, drop some, append their own keywords and join the rest with LF.
 */
#include "printqueues/ppd/TVKPPDParser.h"

#include "platform/foundation/UserDefaults.h"
#include "printqueues/ppd/TVKRemotePPDFilter.h"

#include <QStringList>

namespace pravon {

namespace {

// The value of a keyword is on the keyword's own line: blanks around the colon are spaces and
// tabs only, and a line ends at LF, CRLF or CR (all three are PPD line ends), so a keyword with
// an empty value never takes the next line as its value and a CRLF file reads like an LF one.
QRegularExpression bareExpression(const char *keyword) {
    // PCRE accepts (*ANYCRLF) only at the start of the pattern. After the keyword only blanks and
    // a colon may follow, so the expression for "cupsFilter" passes over a "*cupsFilter2:" line.
    return QRegularExpression(QStringLiteral("(*ANYCRLF)^\\*%1[ \\t]*:[ \\t]*(.*)$").arg(QLatin1String(keyword)),
                              QRegularExpression::MultilineOption);
}

// Captures what lies between the first and the last quotation mark of the value, with only blanks
// allowed after it: *ModelName: "X 1" gives X 1. A value without quotation marks, or one that runs
// on to the next line, does not match.
QRegularExpression quotedExpression(const char *keyword) {
    return QRegularExpression(QStringLiteral("(*ANYCRLF)^\\*%1[ \\t]*:[ \\t]*\"(.*)\"[ \\t]*$").arg(QLatin1String(keyword)),
                              QRegularExpression::MultilineOption);
}

QStringList splitLines(const QString &text) {
    // CRLF stands first among the alternatives, so it counts as one line end and not as two with
    // an empty line between.
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\n|\\r"));
    return text.split(lineEnd);
}

// A value written into a PPD between double quotation marks: without quotation marks and
// control characters, so that a value from a device or a remote queue cannot end the quoted
// value or start a keyword line of its own (a filter program, say).
QString quotedValue(const QString &value) {
    // For example a"b, a line feed and *cupsFilter: "x" come out as ab*cupsFilter: x, all on one
    // line.
    QString out;
    out.reserve(value.size());
    for (QChar c : value)
        if (c != QLatin1Char('"') && c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out.append(c);
    return out;
}

bool matchesAny(const QString &line, std::initializer_list<const QRegularExpression *> expressions) {
    for (const QRegularExpression *e : expressions)
        if (e->match(line).hasMatch())
            return true;
    return false;
}

} // namespace

TVKPPDParser::TVKPPDParser(std::optional<QString> ppdContent) : text_(std::move(ppdContent)) {}

std::optional<QString> TVKPPDParser::valueFromString(const QString &text, const QRegularExpression &expression) {
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // An empty value is still a value: a match with nothing in the group gives an empty string,
    // not none.
    return match.captured(1);
}

std::optional<QString> TVKPPDParser::valueFromString(const QRegularExpression &expression) const {
    return value(expression);
}

std::optional<QString> TVKPPDParser::value(const QRegularExpression &expression) const {
    const std::optional<QString> &text = PPD();
    if (!text)
        return std::nullopt;
    return valueFromString(*text, expression);
}

// The static object is built at the first call, once even with several threads, and lives until
// the process ends, so the returned reference stays valid.
#define PRAVON_PPD_EXPRESSION(function, form, keyword)                                                                 \
    const QRegularExpression &TVKPPDParser::function() {                                                               \
        static const QRegularExpression expression = form(keyword);                                                    \
        return expression;                                                                                             \
    }

PRAVON_PPD_EXPRESSION(AppleIconPathRegularExpression, quotedExpression, "APPrinterIconPath")
PRAVON_PPD_EXPRESSION(QZIconPathRegularExpression, quotedExpression, "QZPrinterIconPath")
PRAVON_PPD_EXPRESSION(QZUtilityPathRegularExpression, quotedExpression, "APPrinterUtilityPath")
PRAVON_PPD_EXPRESSION(AirPrintValueRegularExpression, bareExpression, "APAirPrint")
PRAVON_PPD_EXPRESSION(cupsFilterRegularExpression, quotedExpression, "cupsFilter")
PRAVON_PPD_EXPRESSION(cupsFilter2RegularExpression, quotedExpression, "cupsFilter2")
PRAVON_PPD_EXPRESSION(ICADriverRegularExpression, bareExpression, "APICADriver")
PRAVON_PPD_EXPRESSION(APScannerUUIDRegularExpression, quotedExpression, "APScannerUUID")
PRAVON_PPD_EXPRESSION(APScannerModulePathRegularExpression, quotedExpression, "APScannerModulePath")
PRAVON_PPD_EXPRESSION(APAutoSetupToolPathRegularExpression, quotedExpression, "APAutoSetupTool")
PRAVON_PPD_EXPRESSION(cupsIPPSuppliesRegularExpression, bareExpression, "cupsIPPSupplies")
PRAVON_PPD_EXPRESSION(CUPSFaxRegularExpression, bareExpression, "cupsFax")
PRAVON_PPD_EXPRESSION(modelNameRegularExpression, quotedExpression, "ModelName")

#undef PRAVON_PPD_EXPRESSION

QString TVKPPDParser::QZDriverFolder() {
    const QString folder = UserDefaults::standard().stringForKey(QZDriverFolderKey);
    // An empty setting must not be passed on: every text contains the empty string, so
    // driverOrigin() would take every PPD for the maker's.
    return folder.isEmpty() ? DefaultQZDriverFolder : folder;
}

std::optional<QUrl> TVKPPDParser::iconURL() const {
    std::optional<QString> path = value(QZIconPathRegularExpression());
    if (!path)
        path = value(AppleIconPathRegularExpression());
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

// The order decides: a PPD that names the maker's folder is QZ even with "*APAirPrint: True" in
// it. Failing both, a first filter line such as "image/urf 0 -" gives AirPrint, and anything else
// Generic.
TVKDriverOrigin TVKPPDParser::driverOrigin() const {
    const std::optional<QString> &text = PPD();
    if (!text)
        return TVKDriverOriginNone;
    if (text->contains(QZDriverFolder()))
        return TVKDriverOriginQZ;
    if (valueFromString(*text, AirPrintValueRegularExpression()) == QStringLiteral("True"))
        return TVKDriverOriginAirPrint;
    // Only the first "cupsFilter" line counts; "cupsFilter2" lines do not.
    const std::optional<QString> filter = valueFromString(*text, cupsFilterRegularExpression());
    if (filter && filter->contains(QLatin1String("image/urf"), Qt::CaseInsensitive))
        return TVKDriverOriginAirPrint;
    return TVKDriverOriginGeneric;
}

// A missing text or keyword gives none, which is unequal to "True". The comparison minds case, so
// "true" does not count.
bool TVKPPDParser::isFax() const {
    return value(CUPSFaxRegularExpression()) == QStringLiteral("True");
}

bool TVKPPDParser::isScanCapable() const {
    return value(ICADriverRegularExpression()) == QStringLiteral("True");
}

std::optional<QString> TVKPPDParser::modelName() const {
    return value(modelNameRegularExpression());
}

std::optional<QString> TVKPPDParser::QZUtilityPath() const {
    return value(QZUtilityPathRegularExpression());
}

std::optional<QString> TVKPPDParser::scannerUUID() const {
    return value(APScannerUUIDRegularExpression());
}

std::optional<QString> TVKPPDParser::scannerModulePath() const {
    return value(APScannerModulePathRegularExpression());
}

std::optional<QString> TVKPPDParser::autoSetupToolPath() const {
    return value(APAutoSetupToolPathRegularExpression());
}

std::optional<QString> TVKPPDParser::addjustPPDContent(const std::optional<QString> &content,
                                                       const std::optional<QString> &scannerUUID,
                                                       const QString &modulePath) {
    if (!content || !scannerUUID)
        return content;
    // The old lines must go because a reading takes the first match: one left above the appended
    // lines would win over the new value.
    QStringList lines;
    for (const QString &line : splitLines(*content))
        if (!matchesAny(line, {&ICADriverRegularExpression(), &APScannerUUIDRegularExpression(),
                               &APScannerModulePathRegularExpression()}))
            lines.append(line);
    lines.append(QStringLiteral("*APICADriver: True"));
    lines.append(QStringLiteral("*APScannerUUID: \"%1\"").arg(quotedValue(scannerUUID->toUpper())));
    if (!modulePath.isEmpty()) {
        lines.append(QStringLiteral("*APScannerModulePath: \"%1\"").arg(quotedValue(modulePath)));
        lines.append(QString());
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(const std::optional<QString> &content,
                                                                           const std::optional<QString> &remoteQueueID) {
    if (!content)
        return content;
    // Looks at the text as it came, because the filter below drops the filter, icon and tool lines
    // and the folder's name with them.
    const bool makersDriver = content->contains(QZDriverFolder());
    // Only the keywords a local queue needs: nothing from the other computer may name a program.
    QStringList lines = splitLines(TVKRemotePPDFilter::keepQueueKeywords(*content));
    // When the filter keeps nothing, splitting its empty text still gives one empty line, which
    // would stand at the top of the result.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A filter line holds the MIME type, the cost and the program; "-" means that no program runs,
    // so the data is passed on unconverted.
    lines.append(QStringLiteral("*cupsFilter: \"application/pdf 0 -\""));
    lines.append(QStringLiteral("*cupsFilter: \"image/* 0 -\""));
    if (makersDriver)
        lines.append(QStringLiteral("*cupsFilter: \"application/vnd.cups-command 0 -\""));
    if (remoteQueueID)
        lines.append(QStringLiteral("*APRemoteQueueID: \"%1\"").arg(quotedValue(*remoteQueueID)));
    lines.append(QString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace pravon
