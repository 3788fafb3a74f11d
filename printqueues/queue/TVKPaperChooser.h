// Picks the paper on which the test page is printed: A4 where the locale is metric, else US
// Letter, else 4 x 6 inches; never a borderless paper. Stateless; any thread.
#pragma once

#include "printqueues/queue/TVKPaper.h"

#include <QList>
#include <QLocale>
#include <memory>

namespace pravon {

class TVKPaperChooser {
public:
    using PaperList = QList<std::shared_ptr<TVKPaper>>;

    static std::shared_ptr<TVKPaper> paperFromSupportedPapers(const PaperList &papers, const QLocale &locale);
    // The first paper with a border and the size whose identifier is `preferredIdentifier`,
    // else the first paper with a border and the size; null when none has it.
    static std::shared_ptr<TVKPaper> borderlessPaperWithSize(TVKPaperSize size, const PaperList &papers,
                                                             const QString &preferredIdentifier);
    // Widths and heights each differ by less than one point.
    static bool isPaperSize(TVKPaperSize a, TVKPaperSize b);
    // "A4" where the current locale is metric, else "Letter".
    static QString defaultPaperSizeReadableName();
    static bool usesMetricSystem(const QLocale &locale);
};

} // namespace pravon
