/*
 * Stands between a task and the screen showing it: calls about views, progress, alerts and
 * credentials pass to the screen while one is attached, and get a closing answer after detach().
 * Informative windows and sheets are handled here, with the completion of each sheet held until
 * sheetEnded runs it. Adopted task views are tracked by guarded pointers, and having no parent is
 * what marks a view as taken out. A handler may run after the host has gone, so the sheet's
 * handler checks a weak token before it touches any member.
 */
#include "screens/websetup/TVKTaskViewHost.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "navigation/ITVKMainWindowManagement.h"
#include "navigation/TVKMainWindowSheets.h"
#include "screens/websetup/TVKInformativeText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

namespace pravon {

TVKTaskViewHost::TVKTaskViewHost(Screen &screen, ITVKMainWindowManagement &windowServices)
    : screen_(&screen), windowServices_(&windowServices) {}

TVKTaskViewHost::~TVKTaskViewHost() {
    detach();
}

// The sheet and the info windows are ended while screen_ is still set, then the pointer is
// cleared, and the parentless views are deleted last. The destructor repeats this after an
// explicit detach, which also catches views taken out in between.
void TVKTaskViewHost::detach() {
    endInformativeViewSheet();
    detachInfoWindows();
    screen_ = nullptr;
    releaseTakenOutViews();
}

// Forwarded while the screen is there.

void TVKTaskViewHost::transitionToView(QWidget *view, const QString &title) {
    // The call hands over ownership of the view, so without a screen to pass it to it has to be
    // deleted here.
    if (screen_)
        screen_->transitionToView(view, title);
    else
        delete view;
}

void TVKTaskViewHost::startModalProgress(const QString &text, const QString &title, const QString &stopTitle,
                                         ProgressHandler handler) {
    if (screen_)
        screen_->startModalProgress(text, title, stopTitle, std::move(handler));
    else if (handler)
        handler(StopResponse);
}

void TVKTaskViewHost::stopModalProgress() {
    if (screen_)
        screen_->stopModalProgress();
}

void TVKTaskViewHost::startModelessProgress(const QString &text, const QString &title,
                                            const QString &stopTitle, ProgressHandler handler) {
    if (screen_)
        screen_->startModelessProgress(text, title, stopTitle, std::move(handler));
    else if (handler)
        handler(StopResponse);
}

void TVKTaskViewHost::stopModelessProgress() {
    if (screen_)
        screen_->stopModelessProgress();
}

void TVKTaskViewHost::runAlertWithError(const KytoError &error, AlertCompletion completion) {
    if (screen_)
        screen_->runAlertWithError(error, std::move(completion));
    else if (completion)
        completion(AbortResponse);
}

void TVKTaskViewHost::dismissAlert() {
    if (screen_)
        screen_->dismissAlert();
}

bool TVKTaskViewHost::offersUserCredentialsDialog() const {
    return screen_ && screen_->offersUserCredentialsDialog();
}

void TVKTaskViewHost::presentUserCredentialsDialog(
    std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge) {
    if (screen_)
        screen_->presentUserCredentialsDialog(std::move(challenge));
    else if (challenge)
        challenge->cancelChallenge();
}

// Informative presentations.

void TVKTaskViewHost::presentInformativeText(const QTextDocument &text, PresentationCompletion completion) {
    if (!screen_) {
        if (completion)
            completion();
        return;
    }
    // The caller's document stays as it is; the adjusted copy lives until the end of this method,
    // and the window gets its HTML.
    const std::unique_ptr<QTextDocument> adjusted = TVKInformativeText::adjusted(text);
    // The info window calls the completion when the user closes it (at once when it shows nothing).
    const std::optional<QString> identifier = windowServices_->displayInfoWindowWithTitle(
        screen_->presentationTitle(), adjusted->toHtml(), QSizeF(), std::move(completion));
    // Remembered for detachInfoWindows. Nothing here removes an identifier when the user closes
    // its window, so the set can also name windows that are already closed.
    if (identifier)
        infoWindowIdentifiers_.insert(*identifier);
}

void TVKTaskViewHost::detachInfoWindows() {
    // The application answers a completion still waiting now; a later closing reaches nobody.
    const QSet<QString> identifiers = std::exchange(infoWindowIdentifiers_, {});
    // The loop runs over a local set with the member already emptied, so a completion that opens
    // another info window adds to the member without disturbing the iteration.
    for (const QString &identifier : identifiers)
        windowServices_->notifyCompletionForInfoWindow(identifier);
}

void TVKTaskViewHost::presentInformativeViewController(QWidget *view, PresentationCompletion completion) {
    // One at a time: a sheet shown counts as dismissed.
    endInformativeViewSheet();
    QWidget *window = screen_ ? screen_->presentationWindow() : nullptr;
    // The window is asked for after the earlier sheet has ended, and it is null once detached. The
    // view was handed over with the call, so it is deleted when it cannot be shown.
    if (!view || !window) {
        // Nothing can be shown: the task is not left waiting.
        delete view;
        if (completion)
            completion();
        return;
    }
    auto *sheet = new QDialog(window);
    sheet->setObjectName(QStringLiteral("InformativeViewSheet"));
    const QString title = screen_->presentationTitle();
    sheet->setAccessibleName(title.isEmpty() ? localized(QStringLiteral("Information")) : title);
    auto *layout = new QVBoxLayout(sheet);
    // The layout makes the view a child of the sheet, so it is deleted together with the sheet.
    layout->addWidget(view);
    auto *buttons = new QDialogButtonBox(sheet);
    QPushButton *ok = buttons->addButton(localized(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    layout->addWidget(buttons);
    view->show();
    // Both members are set before the sheet begins, so that its handler finds them however early
    // it runs.
    informativeSheet_ = sheet;
    informativeCompletion_ = std::move(completion);
    const std::weak_ptr<bool> alive = alive_;
    QPointer<QDialog> shown(sheet);
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, sheet, [this, alive, shown](qint64) {
        if (shown)
            shown->deleteLater();
        // The token is tested first, since "this" may be gone. The comparison then keeps the
        // handler of a replaced sheet from running the completion of its successor. If the sheet
        // was deleted with its window, both pointers are null and compare equal, so the waiting
        // completion still runs.
        if (alive.lock() && informativeSheet_ == shown)
            sheetEnded();
    });
}

void TVKTaskViewHost::endInformativeViewSheet() {
    // A plain copy is needed, because ending the sheet can run its handler, which clears
    // informativeSheet_. The check after the call compares against this copy to see whether the
    // handler ran, so the completion is not run twice.
    QDialog *sheet = informativeSheet_;
    if (!sheet)
        return;
    QWidget *window = sheet->parentWidget();
    TVKMainWindowSheets::com_qz_tarvik_endSheet(window, sheet,
                                                TVKMainWindowSheets::com_qz_tarvik_cancelReturnCode());
    // Ended without the window's sheet machinery (the window is going): the completion runs here.
    if (informativeSheet_ == sheet) {
        sheet->deleteLater();
        sheetEnded();
    }
}

void TVKTaskViewHost::sheetEnded() {
    // Both members are emptied before the completion is called. It may present another sheet at
    // once, and clearing them afterwards would wipe the new one.
    informativeSheet_ = nullptr;
    if (PresentationCompletion done = std::exchange(informativeCompletion_, nullptr))
        done();
}

// Task views.

void TVKTaskViewHost::adopt(QWidget *view) {
    if (!view)
        return;
    // A task may hand over the same view again; a second entry would make heldViews() count it
    // twice.
    for (const QPointer<QWidget> &held : std::as_const(views_))
        if (held == view)
            return;
    views_.append(view);
}

void TVKTaskViewHost::takeOut(QWidget *view) {
    if (!view)
        return;
    view->hide();
    // Removing the effect makes Qt delete it, so the view comes back without it if it is shown
    // again.
    view->setGraphicsEffect(nullptr);
    view->setParent(nullptr); // its constraints leave with it
}

bool TVKTaskViewHost::keepsTakenOutView(const QWidget *view) const {
    if (!view || view->parentWidget())
        return false;
    for (const QPointer<QWidget> &held : views_)
        if (held == view)
            return true;
    return false;
}

// For example, with three entries, one in the view tree, one taken out and one deleted elsewhere,
// the first is kept, the second is deleted and the third is dropped, leaving a list of one.
void TVKTaskViewHost::releaseTakenOutViews() {
    QList<QPointer<QWidget>> kept;
    for (const QPointer<QWidget> &held : std::as_const(views_)) {
        if (!held)
            continue;
        if (held->parentWidget())
            kept.append(held); // in the screen's view tree, which owns it
        else
            delete held.data();
    }
    views_ = std::move(kept);
}

// Entries whose view was deleted elsewhere stay in the list as null until the next release, so the
// list's size can be larger than this count.
int TVKTaskViewHost::heldViews() const {
    int count = 0;
    for (const QPointer<QWidget> &held : views_)
        count += held ? 1 : 0;
    return count;
}

} // namespace pravon
