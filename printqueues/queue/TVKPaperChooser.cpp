/*
 * Chooses a paper by locale in two passes over the supported list, first for the locale's standard
 * size, then for one common small size. Each pass skips null entries and papers without a border,
 * and may end in null.
 */
#include "printqueues/queue/TVKPaperChooser.h"

#include <cmath>

namespace pravon {

bool TVKPaperChooser::usesMetricSystem(const QLocale &locale) {
    return locale.measurementSystem() == QLocale::MetricSystem;
}

std::shared_ptr<TVKPaper> TVKPaperChooser::paperFromSupportedPapers(const PaperList &papers, const QLocale &locale) {
    std::shared_ptr<TVKPaper> paper =
        usesMetricSystem(locale)
            ? borderlessPaperWithSize({595.29, 841.9}, papers, QStringLiteral("iso-a4"))
            : borderlessPaperWithSize({612, 792}, papers, QStringLiteral("na-letter"));
    // A metric locale without A4 goes straight to 288 x 432 points (4 and 6 times 72); Letter is
    // not tried.
    if (!paper)
        paper = borderlessPaperWithSize({288, 432}, papers, QStringLiteral("4x6 in./10x15 cm"));
    return paper;
}

std::shared_ptr<TVKPaper> TVKPaperChooser::borderlessPaperWithSize(TVKPaperSize size, const PaperList &papers,
                                                                   const QString &preferredIdentifier) {
    std::shared_ptr<TVKPaper> first;
    for (const std::shared_ptr<TVKPaper> &paper : papers) {
        if (!paper || paper->isBorderless() || !isPaperSize(paper->size(), size))
            continue;
        if (paper->identifier() == preferredIdentifier)
            return paper;
        if (!first)
            first = paper;
    }
    return first;
}

bool TVKPaperChooser::isPaperSize(TVKPaperSize a, TVKPaperSize b) {
    // A listed 595 x 842 matches 595.29 x 841.9, but the same sheet turned to 842 x 595 does not.
    return std::fabs(a.width - b.width) < 1.0 && std::fabs(a.height - b.height) < 1.0;
}

QString TVKPaperChooser::defaultPaperSizeReadableName() {
    return usesMetricSystem(QLocale()) ? QStringLiteral("A4") : QStringLiteral("Letter");
}

} // namespace pravon
