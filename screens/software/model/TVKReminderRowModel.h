// The logic of one row of the reminders screen, without widgets: the time choice's entries and
// the time-out codes they stand for, the link the row shows instead of the choice when there is
// no task store, the zoom that fits the item's presentation page to the row, and the heights the
// row asks for. Plain functions of values; any thread.
#pragma once

#include "software/reminders/TVKReminderItem.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace pravon {

class TVKReminderRowModel {
public:
    // The row's height without a grown description or page.
    static constexpr double BaseContentHeight = 84.0;
    // The width a presentation page is zoomed to: one row, or each of several.
    static constexpr double SingleRowPageWidth = 766.0;
    static constexpr double RowPageWidth = 746.0;
    // Room the link leaves for the description when there is no time choice, and the link's top
    // spacing then (it takes the choice's place).
    static constexpr double LinkDescriptionInset = 20.0;
    static constexpr double LinkTopSpaceWithoutChoice = -42.0;

    // The time choice's entries (localised), in the order of their indexes.
    static QStringList timeChoiceTitles();
    // The time-out code of an entry index (0 for any other index) and the index of a code 1 to 4
    // (nothing for other codes).
    static qint64 timeoutForIndex(int index);
    static std::optional<int> indexForTimeout(qint64 timeout);
    // What the row answers for its time-out: 0 while the choice is hidden or disabled.
    static qint64 reminderTimeout(bool choiceVisible, bool choiceEnabled, int selectedIndex);

    // Whether the row shows its link: only without a task store and with a non-empty link.
    static bool showsLink(bool hasReminderStore, const QUrl &homePageURL);
    // The link's text: the item's link description, else the localised "Home Page".
    static QString linkText(const TVKReminderItem &item);

    // The zoom that fits a page `documentWidth` wide into the row (0 for a page without width).
    static double zoomFactor(int totalItemsCount, double documentWidth);
    // The script that applies the zoom in the page (the factor as a quoted string, two decimals).
    static QString zoomScript(double zoom);
    // The row's height once its page has loaded.
    static double contentHeightWithPage(double descriptionHeight, double minDescriptionHeight, double zoom,
                                        double documentHeight);
    // The row's height for its texts alone: the description's needed height where it exceeds
    // the minimum, and the name's growth where the name needs more than its constraint.
    struct TextHeights {
        double descriptionHeight = 0.0; // the description's height constraint
        double titleHeight = 0.0;       // the name's height constraint
        double contentHeight = BaseContentHeight;
    };
    static TextHeights textHeights(double neededDescriptionHeight, double minDescriptionHeight,
                                   double neededTitleHeight, double titleHeightConstraint);
};

} // namespace pravon
