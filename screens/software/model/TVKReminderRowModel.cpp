/*
 * Stateless conversions between a reminder row's inputs and what it shows. One table carries
 * choice indexes to time-out codes and back, so it must keep the order of the choice titles. The
 * page functions chain: the document width gives a zoom, which goes into the script and also
 * scales the document height within the row height. For texts alone, textHeights() works out the
 * row height instead.
 */
#include "screens/software/model/TVKReminderRowModel.h"

#include "base/core/TVKLocalized.h"
#include "software/reminders/TVKReminder.h"

#include <algorithm>
#include <array>

namespace pravon {

namespace {

// Index -> code, in the order of the choice's entries.
constexpr std::array<qint64, 4> TimeoutsByIndex = {TVKReminder::RemoveReminder, TVKReminder::InThirtyMinutes,
                                                   TVKReminder::InOneHour, TVKReminder::InOneDay};

} // namespace

QStringList TVKReminderRowModel::timeChoiceTitles() {
    return {localized(QStringLiteral("No reminders")), localized(QStringLiteral("30 minutes")),
            localized(QStringLiteral("1 hour")), localized(QStringLiteral("1 day"))};
}

qint64 TVKReminderRowModel::timeoutForIndex(int index) {
    if (index < 0 || index >= int(TimeoutsByIndex.size()))
        return TVKReminder::NoReminder;
    return TimeoutsByIndex[size_t(index)];
}

// The empty result keeps NoReminder apart from index 0, which stands for RemoveReminder.
std::optional<int> TVKReminderRowModel::indexForTimeout(qint64 timeout) {
    const auto found = std::find(TimeoutsByIndex.begin(), TimeoutsByIndex.end(), timeout);
    if (timeout == TVKReminder::NoReminder || found == TimeoutsByIndex.end())
        return std::nullopt;
    return int(found - TimeoutsByIndex.begin());
}

qint64 TVKReminderRowModel::reminderTimeout(bool choiceVisible, bool choiceEnabled, int selectedIndex) {
    if (!choiceVisible || !choiceEnabled)
        return TVKReminder::NoReminder;
    return timeoutForIndex(selectedIndex);
}

bool TVKReminderRowModel::showsLink(bool hasReminderStore, const QUrl &homePageURL) {
    return !hasReminderStore && !homePageURL.isEmpty();
}

QString TVKReminderRowModel::linkText(const TVKReminderItem &item) {
    const std::optional<QString> description = item.applicationLinkDescription();
    if (description && !description->isEmpty())
        return *description;
    return localized(QStringLiteral("Home Page"));
}

double TVKReminderRowModel::zoomFactor(int totalItemsCount, double documentWidth) {
    // The negated comparison also catches NaN, so neither it nor a zero or negative width reaches
    // the division.
    if (!(documentWidth > 0.0))
        return 0.0;
    // A page 1492 wide among several rows gets 746 / 1492 = 0.5.
    const double width = totalItemsCount > 1 ? RowPageWidth : SingleRowPageWidth;
    return width / documentWidth;
}

QString TVKReminderRowModel::zoomScript(double zoom) {
    // arg() writes a dot as decimal separator whatever the locale, as CSS needs: 0.5 becomes
    // "0.50".
    return QStringLiteral("document.documentElement.style.zoom = \"%1\"").arg(zoom, 0, 'f', 2);
}

double TVKReminderRowModel::contentHeightWithPage(double descriptionHeight, double minDescriptionHeight,
                                                  double zoom, double documentHeight) {
    // Description 60, minimum 40, zoom 0.5 and document 400 give 60 + 84 - 40 + 200 = 304.
    return descriptionHeight + BaseContentHeight - minDescriptionHeight +
           zoom * std::max(documentHeight, 0.0);
}

TVKReminderRowModel::TextHeights TVKReminderRowModel::textHeights(double neededDescriptionHeight,
                                                                  double minDescriptionHeight,
                                                                  double neededTitleHeight,
                                                                  double titleHeightConstraint) {
    TextHeights heights;
    heights.descriptionHeight = minDescriptionHeight;
    heights.titleHeight = titleHeightConstraint;
    if (neededDescriptionHeight > minDescriptionHeight) {
        heights.descriptionHeight = neededDescriptionHeight;
        heights.contentHeight = neededDescriptionHeight + BaseContentHeight - minDescriptionHeight;
    }
    if (neededTitleHeight > titleHeightConstraint) {
        heights.titleHeight = neededTitleHeight;
        // Uses the description height settled above, so that block must run first. With
        // description 60 over minimum 40, content is 104; a title of 70 over constraint 20 adds 70
        // - 60 + 6 = 16, giving 120.
        const double growth = neededTitleHeight - heights.descriptionHeight + 6.0;
        if (growth > 0.0)
            heights.contentHeight += growth;
    }
    return heights;
}

} // namespace pravon
