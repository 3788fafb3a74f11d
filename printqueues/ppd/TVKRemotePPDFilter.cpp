#include "printqueues/ppd/TVKRemotePPDFilter.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace pravon {

namespace {

// Keywords of the file's identification, the device's properties and the page geometry.
const QSet<QString> &remotePPDBaseKeywords() {
    static const QSet<QString> keywords{
        QStringLiteral("PPD-Adobe"), QStringLiteral("FormatVersion"), QStringLiteral("FileVersion"),
        QStringLiteral("LanguageVersion"), QStringLiteral("LanguageEncoding"), QStringLiteral("PCFileName"),
        QStringLiteral("Manufacturer"), QStringLiteral("Product"), QStringLiteral("ModelName"),
        QStringLiteral("ShortNickName"), QStringLiteral("NickName"), QStringLiteral("PSVersion"),
        QStringLiteral("LanguageLevel"), QStringLiteral("ColorDevice"), QStringLiteral("DefaultColorSpace"),
        QStringLiteral("FileSystem"), QStringLiteral("Throughput"), QStringLiteral("LandscapeOrientation"),
        QStringLiteral("TTRasterizer"), QStringLiteral("FreeVM"), QStringLiteral("VariablePaperSize"),
        QStringLiteral("MaxMediaWidth"), QStringLiteral("MaxMediaHeight"), QStringLiteral("HWMargins"),
        QStringLiteral("CenterRegistered"), QStringLiteral("LeadingEdge"), QStringLiteral("DefaultLeadingEdge"),
        QStringLiteral("ParamCustomPageSize"), QStringLiteral("CustomPageSize"),
        QStringLiteral("ImageableArea"), QStringLiteral("DefaultImageableArea"), QStringLiteral("PaperDimension"),
        QStringLiteral("DefaultPaperDimension"), QStringLiteral("OpenGroup"), QStringLiteral("CloseGroup"),
        QStringLiteral("OpenSubGroup"), QStringLiteral("CloseSubGroup"), QStringLiteral("UIConstraints"),
        QStringLiteral("NonUIConstraints"), QStringLiteral("cupsVersion"), QStringLiteral("cupsLanguages"),
        QStringLiteral("cupsManualCopies"), QStringLiteral("cupsModelNumber"), QStringLiteral("DefaultResolution"),
    };
    return keywords;
}

// Keywords that declare or order an option: kept only when the option they name is allowed.
bool remotePPDIsOptionDeclaration(const QString &keyword) {
    return keyword == QLatin1String("OpenUI") || keyword == QLatin1String("CloseUI") ||
           keyword == QLatin1String("JCLOpenUI") || keyword == QLatin1String("JCLCloseUI") ||
           keyword == QLatin1String("OrderDependency") || keyword == QLatin1String("NonUIOrderDependency");
}

// "*Keyword option/text: value" -> "Keyword".
QString remotePPDMainKeyword(const QString &line) {
    static const QRegularExpression keyword(QStringLiteral("^\\*([^\\s:/]+)"));
    const QRegularExpressionMatch m = keyword.match(line);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The option an option declaration names: the last "*Name" of the line.
QString remotePPDDeclaredOption(const QString &line) {
    static const QRegularExpression option(QStringLiteral("\\*([^\\s:/*]+)[^*]*$"));
    const QRegularExpressionMatch m = option.match(line.mid(1));
    return m.hasMatch() ? m.captured(1) : QString();
}

// A control character other than TAB (line ends split the text already), or DEL. The print
// server's PPD reader passes over some of them (0x1A) and stops a keyword at others (NUL), so
// a line holding one is not read as it is written here: "*cu\x1apsFilter2" reaches it as a
// filter keyword.
bool remotePPDHoldsControlCharacter(const QString &line) {
    return std::any_of(line.cbegin(), line.cend(), [](QChar c) {
        return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F;
    });
}

} // namespace

bool TVKRemotePPDFilter::isAllowedOptionName(const QString &name) {
    if (name.isEmpty() || remotePPDHoldsControlCharacter(name))
        return false;
    // Names under which programs, files and the other computer's own settings travel.
    static const QStringList refusedPrefixes{
        QStringLiteral("cups"), QStringLiteral("AP"), QStringLiteral("Foomatic"), QStringLiteral("QZ"),
        QStringLiteral("Include"), QStringLiteral("?"),
    };
    for (const QString &prefix : refusedPrefixes)
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return false;
    return !remotePPDBaseKeywords().contains(name) && !remotePPDIsOptionDeclaration(name);
}

QString TVKRemotePPDFilter::keepQueueKeywords(const QString &PPDContent) {
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\n|\\r"));
    const QStringList lines = PPDContent.split(lineEnd);

    QSet<QString> options;
    for (const QString &line : lines) {
        const QString keyword = remotePPDMainKeyword(line);
        if (keyword == QLatin1String("OpenUI") || keyword == QLatin1String("JCLOpenUI")) {
            const QString option = remotePPDDeclaredOption(line);
            if (isAllowedOptionName(option))
                options.insert(option);
        }
    }
    const auto allowed = [&](const QString &keyword, const QString &firstLine) {
        if (remotePPDBaseKeywords().contains(keyword))
            return true;
        if (remotePPDIsOptionDeclaration(keyword))
            return options.contains(remotePPDDeclaredOption(firstLine));
        if (options.contains(keyword))
            return true;
        return keyword.startsWith(QLatin1String("Default")) && options.contains(keyword.mid(7));
    };

    QStringList kept;
    bool lastKept = false;
    for (qsizetype i = 0; i < lines.size();) {
        const QString &first = lines[i];
        if (!first.startsWith(QLatin1Char('*')) || first.startsWith(QLatin1String("*%"))) {
            ++i;
            continue;
        }
        // The entry: its first line and, while its quoted value is open, the lines that follow.
        qsizetype end = i + 1;
        const qsizetype colon = first.indexOf(QLatin1Char(':'));
        bool open = colon >= 0 && first.mid(colon + 1).count(QLatin1Char('"')) % 2 == 1;
        while (open && end < lines.size()) {
            open = lines[end].count(QLatin1Char('"')) % 2 == 0;
            ++end;
        }
        // A value that never closes, or whose lines look like keyword lines, is dropped whole:
        // no reader that takes the file line by line may see a keyword of the other computer.
        // So is an entry with a control character on any of its lines.
        bool suspicious = open || remotePPDHoldsControlCharacter(first);
        for (qsizetype k = i + 1; k < end && !suspicious; ++k)
            suspicious = lines[k].startsWith(QLatin1Char('*')) || remotePPDHoldsControlCharacter(lines[k]);
        const QString keyword = remotePPDMainKeyword(first);
        const bool keep =
            !suspicious && (keyword == QLatin1String("End") ? lastKept : allowed(keyword, first));
        if (keep)
            for (qsizetype k = i; k < end; ++k)
                kept.append(lines[k]);
        lastKept = keep;
        i = end;
    }
    return kept.join(QLatin1Char('\n'));
}

} // namespace pravon
