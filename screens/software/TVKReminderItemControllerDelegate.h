// What a row of the reminders screen tells the screen: its wanted height changed (its page has
// loaded). Main thread; the row holds its delegate unretained.
#pragma once

namespace pravon {

class TVKReminderItemController;

class TVKReminderItemControllerDelegate {
public:
    virtual ~TVKReminderItemControllerDelegate() = default;
    virtual void reminderItemControllerDidChangeContentHeight(TVKReminderItemController &controller) = 0;
};

} // namespace pravon
