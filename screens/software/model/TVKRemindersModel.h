// The reminders screen's logic, without widgets. The screen offers the recommended software of
// the extra tiers: for each component the reminders loader delivers an item, the link searcher
// finds its home-page or store link, and once every item is loaded and every link search has
// ended the rows are shown (rowsReady) and Continue becomes available. With a task store the
// user picks a time-out per row; Continue saves the chosen reminders through the reminders
// manager (rows, Continue and Back unavailable until it answers) and then moves on, or, when the
// store refuses, says so and stays; without a store, or when the user has denied access,
// Continue moves on at once. The shared manager's answer (is there a store?) is waited for
// without blocking: the texts and rows come once it is known. The choices are kept per
// item key for the screen's life, so a return to the screen shows them again; every appearance
// loads afresh, and leaving the screen cancels the loading and the searches.
//
// Main thread only. Owns its loader while loading and its link searcher; shares the reminders
// manager (the shared one unless a test gives a provider); the context outlives it.
#pragma once

#include "screens/context/TVKModelContext.h"
#include "software/reminders/TVKReminder.h"
#include "software/reminders/TVKRemindersLoaderDelegate.h"
#include "software/reminders/TVKRemindersManager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKSoftwareComponent;
class TVKAppLinkSearcher;
class TVKRemindersLoader;

class TVKRemindersModel : public QObject, private TVKRemindersLoaderDelegate {
    Q_OBJECT
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(QString screenTitle READ screenTitle NOTIFY screenTitleChanged)
    Q_PROPERTY(QString screenDescription READ screenDescription NOTIFY screenDescriptionChanged)
public:
    using Components = QList<std::shared_ptr<const ITVKSoftwareComponent>>;

    // One row as the screen shows it.
    struct Row {
        TVKReminderItemRef item;
        QUrl homePageURL;
        int totalItemsCount = 0;
        // The time choice is enabled (a store that allows reminders).
        bool remindersAllowed = false;
        // The time-out to select: the earlier choice, or "No reminders" when not allowed; 0:
        // leave the choice as it is.
        qint64 timeout = TVKReminder::NoReminder;
    };
    // One row's state when Continue is used.
    struct RowChoice {
        TVKReminderItemRef item;
        QUrl homePageURL;
        qint64 timeout = TVKReminder::NoReminder; // the row's reminderTimeout
    };
    // What Continue leads to.
    enum class ContinueStep {
        // Push the next screen now.
        PushNext,
        // Saving; savingFinished() follows, then push the next screen (or savingFailed(), and
        // the screen stays).
        Saving,
        // Nothing (Continue is not available now).
        Stay,
    };

    TVKRemindersModel(TVKModelContext &context, Components components, QObject *parent = nullptr);
    ~TVKRemindersModel() override;

    // "title=%@; notes=%@" with the item's application name and description.
    static QString keyForReminderItem(const TVKReminderItem &item);

    // The context's task store; null when the user has none.
    TVKRemindersManagerRef remindersManager() const;
    // A store exists and allows reminders.
    bool areRemindersAllowed() const;

    const Components &components() const { return components_; }
    const QList<TVKReminderItemRef> &reminderItems() const { return reminderItems_; }
    const QHash<QString, qint64> &selectedTimeouts() const { return selectedTimeouts_; }
    int itemsToResolveCount() const { return int(itemsToResolve_.size()); }
    bool isLoading() const { return remindersLoader_ != nullptr; }
    bool isSaving() const { return saving_; }
    const std::shared_ptr<TVKAppLinkSearcher> &linkSearcher() const { return linkSearcher_; }

    bool canContinue() const { return canContinue_; }
    bool canGoBack() const { return canGoBack_; }
    QString screenTitle() const { return screenTitle_; }
    QString screenDescription() const { return screenDescription_; }
    static QString progressTitle();

    struct AlertTexts {
        QString message;
        QString informativeText;
    };
    // The alert of a save the store refused.
    static AlertTexts saveFailureAlert();
    // The reminders manager's answer is known (at once with a provider; for the shared manager
    // once its store has answered): until then the rows wait and the texts are not set.
    bool isManagerKnown() const { return managerKnown_; }

    // The screen's steps, as its view goes through them. setUp() once the view is loaded;
    // `applicationName` fills the text that asks the user to allow access.
    void setUp();
    void viewWillAppear(const QString &applicationName);
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();

    // An item the loader delivered (the loader's delegate call comes here).
    void itemLoaded(const TVKReminderItemRef &item, bool moreComing);
    // The rows to show, in load order; empty when there are no items or the screen is not
    // visible. Called by the view on rowsReady().
    QList<Row> rowsToShow() const;

    // The reminders Continue hands to the store for the rows' choices; also records each row's
    // choice in selectedTimeouts. Code 0 gives nothing; 4 only after an earlier save.
    QList<TVKReminder> remindersForChoices(const QList<RowChoice> &rows);
    // Continue with the rows' choices.
    ContinueStep continueWithChoices(const QList<RowChoice> &rows);

signals:
    void canContinueChanged();
    void canGoBackChanged();
    void screenTitleChanged();
    void screenDescriptionChanged();
    // Loading began: show the progress.
    void loadingStarted();
    // Every item is loaded and resolved: show rowsToShow().
    void rowsReady();
    // A save began (disable the rows) and ended (enable them, then move on).
    void savingStarted();
    void savingFinished();
    // The store refused the save: tell the user; the screen stays, Continue may try again.
    void savingFailed(const pravon::TVKRemindersModel::AlertTexts &alert);

private:
    void remindersLoader(TVKRemindersLoader &loader, const TVKReminderItemRef &item,
                         bool moreComming) override;
    void dropLoader();
    void resolvedItem(const TVKReminderItemRef &item);
    void finishLoadingIfResolved();
    void waitForManager();
    void applyTexts();
    void setCanContinue(bool can);
    void setCanGoBack(bool can);
    void setScreenTitle(const QString &title);
    void setScreenDescription(const QString &description);

    TVKModelContext &context_;
    const Components components_;
    std::shared_ptr<TVKAppLinkSearcher> linkSearcher_;
    std::shared_ptr<TVKRemindersLoader> remindersLoader_;
    QList<TVKReminderItemRef> reminderItems_;
    QSet<TVKReminderItem *> itemsToResolve_;
    QHash<QString, qint64> selectedTimeouts_;
    bool visible_ = false;
    // From an appearance until the last item has arrived.
    bool loadingItems_ = false;
    bool saving_ = false;
    bool managerKnown_ = false;
    bool waitingForManager_ = false;
    std::optional<QString> applicationName_;
    bool canContinue_ = false;
    bool canGoBack_ = true;
    QString screenTitle_;
    QString screenDescription_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pravon
