// What the reminders loader reports: one item per component, in the order of the list, on the
// main thread, unless the loading is cancelled. The loader holds its delegate unretained.
#pragma once

#include "software/reminders/TVKReminderItem.h"

namespace pravon {

class TVKRemindersLoader;

class TVKRemindersLoaderDelegate {
public:
    virtual ~TVKRemindersLoaderDelegate() = default;
    // The item of the component just finished (with or without content); `moreComming` is true
    // while components remain.
    virtual void remindersLoader(TVKRemindersLoader &loader, const TVKReminderItemRef &item,
                                 bool moreComming) = 0;
};

} // namespace pravon
