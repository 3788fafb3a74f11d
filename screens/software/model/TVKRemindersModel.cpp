/*
 * Drives the reminders screen as a small state machine fed by three asynchronous sources: the
 * reminders manager's answer, the loader's items and the link searches. They may end in different
 * orders, so their handlers meet in finishLoadingIfResolved(), which releases the rows and
 * Continue once nothing is outstanding. The view calls viewWillAppear(), viewDidAppear(),
 * viewWillDisappear() and viewDidDisappear() in that order; the last two undo the loading state
 * but keep the chosen time-outs. Callbacks handed to the context, searcher and manager hold a weak
 * reference to alive_ and do nothing once the model is gone.
 */
#include "screens/software/model/TVKRemindersModel.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "software/reminders/TVKRemindersLoader.h"
#include "websetup/applinks/TVKAppLinkSearcher.h"

#include <QCoreApplication>
#include <QTimer>
#include <QMetaObject>

namespace pravon {

TVKRemindersModel::TVKRemindersModel(TVKModelContext &context, Components components, QObject *parent)
    : QObject(parent), context_(context), components_(std::move(components)),
      linkSearcher_(std::make_shared<TVKAppLinkSearcher>()) {}

TVKRemindersModel::~TVKRemindersModel() {
    // The delegate is cleared before cancelling, so a loader that reports during the cancel cannot
    // call into an object being destroyed.
    if (remindersLoader_) {
        remindersLoader_->setDelegate(nullptr);
        remindersLoader_->cancelLoading();
    }
    linkSearcher_->cancel();
}

QString TVKRemindersModel::keyForReminderItem(const TVKReminderItem &item) {
    // The two-argument arg() replaces both places in one pass, so a "%2" inside an application
    // name stays literal text. Items with equal name and description share one key, and so one
    // remembered choice.
    return QStringLiteral("title=%1; notes=%2").arg(item.applicationName(), item.applicationDescription());
}

TVKRemindersManagerRef TVKRemindersModel::remindersManager() const {
    return context_.remindersManager();
}

bool TVKRemindersModel::areRemindersAllowed() const {
    const TVKRemindersManagerRef manager = remindersManager();
    return manager && manager->areRemindersAllowed();
}

QString TVKRemindersModel::progressTitle() {
    return localized(QStringLiteral("Checking for software..."));
}

void TVKRemindersModel::waitForManager() {
    // At most one callback is registered, although both setUp() and viewWillAppear() come here.
    if (managerKnown_ || waitingForManager_)
        return;
    // The task store may take long to answer (a data server that hangs at its start): the
    // screen asks only once the answer is there, and shows its rows no sooner.
    waitingForManager_ = true;
    const std::weak_ptr<int> alive = alive_;
    context_.whenRemindersManagerKnown([this, alive] {
        if (alive.expired())
            return;
        waitingForManager_ = false;
        managerKnown_ = true;
        applyTexts();
        // The manager's answer may be the last thing awaited, after items and links are done.
        finishLoadingIfResolved();
    });
}

void TVKRemindersModel::applyTexts() {
    if (!managerKnown_)
        return;
    const TVKRemindersManagerRef manager = remindersManager();
    if (!manager) {
        setScreenTitle(localized(QStringLiteral("Other Software")));
        setScreenDescription(localized(QStringLiteral("Explore and install free QZ recommended software.")));
        return;
    }
    setScreenTitle(localized(QStringLiteral("Remind Me...")));
    // setUp() can run before the name is known; the title is then set and the description waits
    // for viewWillAppear().
    if (!applicationName_)
        return;
    if (manager->areRemindersAllowed())
        setScreenDescription(
            localized(QStringLiteral("Set reminders to explore and install free QZ-recommended software.")));
    else
        setScreenDescription(localized(QStringLiteral("Please allow %@ to access your reminders in the "
                                                      "system settings"),
                                       *applicationName_));
}

void TVKRemindersModel::setUp() {
    waitForManager();
    applyTexts();
}

void TVKRemindersModel::viewWillAppear(const QString &applicationName) {
    applicationName_ = applicationName;
    waitForManager();
    applyTexts();
    setCanContinue(false);
    emit loadingStarted();
}

void TVKRemindersModel::viewDidAppear() {
    visible_ = true;
    itemsToResolve_.clear();
    // Set before loading starts, because itemLoaded() ignores items while this is false.
    loadingItems_ = true;
    // Held here as well: a loader may deliver (and so be dropped) inside startLoading().
    const std::shared_ptr<TVKRemindersLoader> loader = context_.makeRemindersLoader(components_);
    // Stored before startLoading(), so that dropLoader() finds the loader even when the last item
    // arrives inside that call.
    remindersLoader_ = loader;
    if (!loader)
        return;
    loader->setDelegate(this);
    loader->startLoading();
}

void TVKRemindersModel::remindersLoader(TVKRemindersLoader &, const TVKReminderItemRef &item,
                                        bool moreComming) {
    itemLoaded(item, moreComming);
}

void TVKRemindersModel::itemLoaded(const TVKReminderItemRef &item, bool moreComing) {
    if (!item || !loadingItems_)
        return;
    reminderItems_.append(item);
    // Registered before the search starts: if the searcher answered at once, resolvedItem() would
    // otherwise find nothing to remove, and the item would stay pending for good.
    itemsToResolve_.insert(item.get());
    const std::weak_ptr<int> alive = alive_;
    linkSearcher_->searchForItemLink(item, [this, alive](const TVKReminderItemRef &resolved) {
        if (!alive.expired())
            resolvedItem(resolved);
    });
    if (moreComing)
        return;
    loadingItems_ = false;
    dropLoader();
    // Needed for when the links were resolved before the last item came; resolvedItem() could not
    // finish then because loadingItems_ was still true.
    finishLoadingIfResolved();
}

void TVKRemindersModel::dropLoader() {
    if (!remindersLoader_)
        return;
    remindersLoader_->setDelegate(nullptr);
    // The loader is still inside its own delegate call: it goes once that call has returned.
    QTimer::singleShot(0, [loader = std::move(remindersLoader_)] { Q_UNUSED(loader) });
    remindersLoader_.reset();
}

void TVKRemindersModel::resolvedItem(const TVKReminderItemRef &item) {
    // A repeated answer, or one arriving after viewWillDisappear() emptied the set, removes
    // nothing and is ignored.
    if (!itemsToResolve_.remove(item.get()))
        return;
    finishLoadingIfResolved();
}

void TVKRemindersModel::finishLoadingIfResolved() {
    if (loadingItems_ || !itemsToResolve_.isEmpty() || !visible_ || !managerKnown_)
        return;
    // With no items there are no rows to announce, yet Continue still opens. Otherwise the rows
    // are announced first, so they can be in place before Continue becomes available.
    if (!reminderItems_.isEmpty())
        emit rowsReady();
    setCanContinue(true);
}

QList<TVKRemindersModel::Row> TVKRemindersModel::rowsToShow() const {
    QList<Row> rows;
    if (reminderItems_.isEmpty() || !visible_)
        return rows;
    const bool allowed = areRemindersAllowed();
    for (const TVKReminderItemRef &item : reminderItems_) {
        Row row;
        row.item = item;
        row.homePageURL = linkSearcher_->homePageURLForItem(*item);
        row.totalItemsCount = int(reminderItems_.size());
        row.remindersAllowed = allowed;
        // Without access the row gets RemoveReminder, which is index 0, "No reminders". With
        // access, an item without a remembered choice gets NoReminder, which has no index.
        row.timeout = allowed ? selectedTimeouts_.value(keyForReminderItem(*item), TVKReminder::NoReminder)
                              : qint64(TVKReminder::RemoveReminder);
        rows.append(row);
    }
    return rows;
}

void TVKRemindersModel::viewWillDisappear() {
    // Both flags go down before anything is cancelled, so an item or link answer delivered during
    // the cancelling cannot bring up rows or Continue.
    visible_ = false;
    loadingItems_ = false;
    if (remindersLoader_) {
        remindersLoader_->setDelegate(nullptr);
        remindersLoader_->cancelLoading();
        remindersLoader_.reset();
    }
    itemsToResolve_.clear();
    linkSearcher_->cancel();
}

void TVKRemindersModel::viewDidDisappear() {
    reminderItems_.clear();
}

QList<TVKReminder> TVKRemindersModel::remindersForChoices(const QList<RowChoice> &rows) {
    const TVKRemindersManagerRef manager = remindersManager();
    const bool savedBefore = manager && manager->areRemindersPreviouslySaved();
    QList<TVKReminder> reminders;
    for (const RowChoice &row : rows) {
        if (!row.item)
            continue;
        // Recorded before the skips below, so a choice that yields no reminder is still
        // remembered. For rows with equal keys the later one wins.
        selectedTimeouts_.insert(keyForReminderItem(*row.item), row.timeout);
        if (row.timeout == TVKReminder::NoReminder)
            continue;
        // Without an earlier save there is nothing to remove. Rows with NoReminder, RemoveReminder
        // and InOneHour then yield one reminder; after an earlier save they yield two.
        if (row.timeout == TVKReminder::RemoveReminder && !savedBefore)
            continue;
        // The link takes the place of the notes in the reminder; the item's own notes are used
        // only when the link is empty.
        const QString link = row.homePageURL.toString(QUrl::FullyEncoded);
        reminders.append(TVKReminder(row.item->reminderTitle(),
                                     link.isEmpty() ? row.item->reminderNotes() : link, row.timeout));
    }
    return reminders;
}

TVKRemindersModel::ContinueStep TVKRemindersModel::continueWithChoices(const QList<RowChoice> &rows) {
    if (saving_ || !canContinue_)
        return ContinueStep::Stay;
    const TVKRemindersManagerRef manager = remindersManager();
    // Returns before remindersForChoices(), so choices are not recorded when there is no usable
    // store.
    if (!manager || !manager->areRemindersAllowed())
        return ContinueStep::PushNext;
    const QList<TVKReminder> reminders = remindersForChoices(rows);
    if (reminders.isEmpty())
        return ContinueStep::PushNext;
    // State is changed before saveReminders(), so that an answer given inside that call is not
    // overwritten by these lines afterwards.
    saving_ = true;
    setCanContinue(false);
    setCanGoBack(false);
    emit savingStarted();
    const std::weak_ptr<int> alive = alive_;
    manager->saveReminders(reminders, [this, alive](bool success, const std::optional<Error> &error) {
        if (alive.expired())
            return;
        // Restored before either closing signal, so a slot on savingFailed() can already call
        // continueWithChoices() again without getting Stay.
        saving_ = false;
        setCanContinue(true);
        setCanGoBack(true);
        if (!success) {
            // The user must not believe a reminder exists that the store refused: the screen
            // stays, tells so, and Continue may try again (or go on without reminders).
            TVKLog(LogLevel::Error, "[TVKRemindersController] - Saving reminders failed: %@",
                   error ? error->toString() : QStringLiteral("[nil]"));
            emit savingFailed(saveFailureAlert());
            return;
        }
        emit savingFinished();
    });
    return ContinueStep::Saving;
}

TVKRemindersModel::AlertTexts TVKRemindersModel::saveFailureAlert() {
    return {
        localized(QStringLiteral("Cannot set the reminders.")),
        localized(QStringLiteral("The reminders could not be added to your task list. Click Continue to try "
                                 "again, or choose no reminders to go on without them."))};
}

void TVKRemindersModel::setCanContinue(bool can) {
    if (canContinue_ == can)
        return;
    // This setter and the three below store the value before emitting, so slots read the new one;
    // an unchanged value emits nothing.
    canContinue_ = can;
    emit canContinueChanged();
}

void TVKRemindersModel::setCanGoBack(bool can) {
    if (canGoBack_ == can)
        return;
    canGoBack_ = can;
    emit canGoBackChanged();
}

void TVKRemindersModel::setScreenTitle(const QString &title) {
    if (screenTitle_ == title)
        return;
    screenTitle_ = title;
    emit screenTitleChanged();
}

void TVKRemindersModel::setScreenDescription(const QString &description) {
    if (screenDescription_ == description)
        return;
    screenDescription_ = description;
    emit screenDescriptionChanged();
}

} // namespace pravon
