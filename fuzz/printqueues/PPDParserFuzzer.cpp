// Fuzzes the PPD reader over any bytes: every reading answers, and both rewrites keep their
// promises: the scanner keywords come out once each and readable, the shared-queue PPD has its
// pass-through filters and no other filter line, whatever the text and the written values hold.
#include "printqueues/ppd/TVKPPDParser.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {

// The lines (the rewrites write LF line ends) that the keyword's expression reads.
int matchingLines(const QString &text, const QRegularExpression &expression) {
    int n = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (expression.match(line).hasMatch())
            ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace pravon;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const TVKPPDParser parser(text);
    (void)parser.iconURL();
    (void)parser.driverOrigin();
    (void)parser.isFax();
    (void)parser.isScanCapable();
    (void)parser.modelName();
    (void)parser.QZUtilityPath();
    (void)parser.scannerModulePath();
    (void)parser.autoSetupToolPath();

    // The first line of the input doubles as a written value (a UUID or a remote queue id).
    const QString value = text.section(QLatin1Char('\n'), 0, 0).left(64) + QStringLiteral("x");
    const QString scanner = *TVKPPDParser::addjustPPDContent(text, value, value);
    if (!TVKPPDParser(scanner).isScanCapable())
        std::abort();
    if (matchingLines(scanner, TVKPPDParser::ICADriverRegularExpression()) != 1 ||
        matchingLines(scanner, TVKPPDParser::APScannerUUIDRegularExpression()) != 1 ||
        matchingLines(scanner, TVKPPDParser::APScannerModulePathRegularExpression()) != 1)
        std::abort();

    const QString shared = *TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(text, value);
    // The filters of the input are gone: only the written pass-through filters are read.
    const bool qz = text.contains(TVKPPDParser::QZDriverFolder());
    if (matchingLines(shared, TVKPPDParser::cupsFilterRegularExpression()) != (qz ? 3 : 2) ||
        matchingLines(shared, TVKPPDParser::cupsFilter2RegularExpression()) != 0 ||
        TVKPPDParser::valueFromString(shared, TVKPPDParser::cupsFilterRegularExpression()) !=
            QStringLiteral("application/pdf 0 -"))
        std::abort();
    return 0;
}
