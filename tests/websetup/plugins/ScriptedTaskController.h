// The scripted plug-ins' task controller: a task with an identifier and a name that, when
// started, follows its steps through the view host, in order, then completes with status 1
// (without steps: at once). A task is written "<identifier>" or "<identifier>|<step>|<step>...":
//   "mode:<n>"                 its mode (1: waits for the user's Continue after completing)
//   "view:<name>"              shows a page titled <name> (a widget named <name>)
//   "modalProgress:<text>", "stopModalProgress", "modelessProgress:<text>", "stopModelessProgress"
//   "alert:<code>"             runs an alert for an error of "com.qz.kyto" with the code and the
//                              options "Retry" and "Skip"; its answer is journaled
//                              ("alert:<identifier>:<response>")
//   "dismissAlert"
//   "informativeText:<text>"   presents the text, a title-styled run then a plain one
//   "informativeView:<name>"   presents a page; each presentation journals its completion
//                              ("informativeText:<identifier>:done", "informativeView:...")
//   "credentials:<user>"       presents a challenge (see ScriptedChallenge)
//   "later"                    goes on with the next step on a later turn of the event loop
//   "await:<label>"            puts a button <label> (its object and accessible name too) on the
//                              page shown last and goes on with the next step when it is pressed
//   "wait"                     stops: the task waits until it is cancelled (status -1)
//   "complete:<status>"        completes with the status now
//   "completeTwice:<a>:<b>"    misbehaves: completes with status a, then runs the same completion
//                              again with status b ("completeAgain:<identifier>" in the journal)
// Starts, finishes, cancels and suspends go to the journal ("start:<identifier>", ...), when
// there is one. Header-only; main thread.
#pragma once

#include "tests/websetup/plugins/ScriptJournal.h"
#include "tests/websetup/plugins/ScriptedChallenge.h"
#include "websetup/plugins/IKytoTaskController.h"

#include <QColor>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace pravon::test {

class ScriptedTaskController : public IKytoTaskController {
public:
    // `identifier` may carry steps after a "|".
    ScriptedTaskController(const QString &identifier, QString name, ScriptJournalPtr journal = nullptr)
        : name_(std::move(name)), journal_(std::move(journal)) {
        const QStringList parts = identifier.split(QLatin1Char('|'));
        identifier_ = parts.value(0);
        steps_ = parts.mid(1);
        for (const QString &step : std::as_const(steps_))
            if (step.startsWith(QLatin1String("mode:")))
                mode_ = step.section(QLatin1Char(':'), 1).toInt();
    }
    ~ScriptedTaskController() override { *alive_ = false; }

    QString taskIdentifier() const override { return identifier_; }
    QString taskName() const override { return name_; }
    void startTask(IKytoTaskViewHost *host, Completion completion) override {
        note(QStringLiteral("start"));
        host_ = host;
        completion_ = std::move(completion);
        run(0);
    }
    int mode() const override { return mode_; }
    bool canComplete() const override { return true; }
    bool canReturn() const override { return false; }
    bool canCancelTask() const override { return true; }
    void setObserver(Observer) override {}
    bool performComplete() override { return false; }
    void performReturn() override {}
    void finishTask() override { note(QStringLiteral("finish")); }
    void cancelTask() override {
        note(QStringLiteral("cancel"));
        complete(Cancelled);
    }
    void suspendTask() override { note(QStringLiteral("suspend")); }
    // Completes a waiting task now, as its page would when the user is done with it.
    void completeNow(int status) { complete(status); }

    // A page as a task shows it: a heading and a line of text on a pale blue ground.
    static QWidget *makePage(const QString &name) {
        auto *page = new QWidget;
        page->setObjectName(name);
        page->setAccessibleName(name);
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, QColor(0xe3, 0xee, 0xfa));
        page->setPalette(palette);
        auto *layout = new QVBoxLayout(page);
        auto *heading = new QLabel(name, page);
        QFont font = heading->font();
        font.setPointSize(font.pointSize() + 8);
        heading->setFont(font);
        layout->addWidget(heading);
        layout->addWidget(new QLabel(QStringLiteral("A page of the online setup."), page));
        layout->addStretch();
        return page;
    }

private:
    void run(qsizetype from) {
        std::shared_ptr<bool> alive = alive_;
        for (qsizetype i = from; i < steps_.size(); ++i) {
            if (!*alive)
                return;
            const QString verb = steps_[i].section(QLatin1Char(':'), 0, 0);
            const QString arg = steps_[i].section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("view") && host_) {
                lastPage_ = makePage(arg);
                host_->transitionToView(lastPage_, arg);
            } else if (verb == QLatin1String("await") && lastPage_) {
                // The page's button, as a web page's own: the task goes on once, when it is pressed.
                auto *button = new QPushButton(arg, lastPage_);
                button->setObjectName(arg);
                button->setAccessibleName(arg);
                if (auto *layout = qobject_cast<QBoxLayout *>(lastPage_->layout()))
                    layout->insertWidget(layout->count() - 1, button, 0, Qt::AlignLeft); // above the stretch
                QObject::connect(button, &QPushButton::clicked, button, [this, alive, i, button] {
                    button->setEnabled(false);
                    if (*alive)
                        run(i + 1);
                });
                return;
            } else if (verb == QLatin1String("modalProgress") && host_) {
                host_->startModalProgress(arg, arg, QStringLiteral("Stop"), {});
            } else if (verb == QLatin1String("stopModalProgress") && host_) {
                host_->stopModalProgress();
            } else if (verb == QLatin1String("modelessProgress") && host_) {
                host_->startModelessProgress(arg, arg, QStringLiteral("Stop"), {});
            } else if (verb == QLatin1String("stopModelessProgress") && host_) {
                host_->stopModelessProgress();
            } else if (verb == QLatin1String("alert") && host_) {
                KytoError error{
                    Error(KytoError::Domain, arg.toInt(),
                          {{Error::LocalizedDescriptionKey, QStringLiteral("Task error ") + arg}}),
                    {QStringLiteral("Retry"), QStringLiteral("Skip")},
                    {}};
                ScriptJournalPtr journal = journal_;
                const QString prefix = QStringLiteral("alert:") + identifier_ + QLatin1Char(':');
                host_->runAlertWithError(error, [journal, prefix](int response) {
                    if (journal)
                        journal->add(prefix + QString::number(response));
                });
            } else if (verb == QLatin1String("dismissAlert") && host_) {
                host_->dismissAlert();
            } else if (verb == QLatin1String("informativeText") && host_) {
                QTextDocument text;
                QTextCursor cursor(&text);
                QTextCharFormat title;
                title.setProperty(IKytoTaskViewHost::TextStyleProperty, IKytoTaskViewHost::TitleTextStyle);
                cursor.insertText(identifier_ + QLatin1Char('\n'), title);
                cursor.insertText(arg, QTextCharFormat());
                host_->presentInformativeText(text, doneNote(QStringLiteral("informativeText")));
            } else if (verb == QLatin1String("informativeView") && host_) {
                host_->presentInformativeViewController(makePage(arg),
                                                        doneNote(QStringLiteral("informativeView")));
            } else if (verb == QLatin1String("credentials") && host_) {
                host_->presentUserCredentialsDialog(std::make_unique<ScriptedChallenge>(arg, journal_));
            } else if (verb == QLatin1String("later")) {
                QTimer::singleShot(0, QCoreApplication::instance(), [this, alive, i] {
                    if (*alive)
                        run(i + 1);
                });
                return;
            } else if (verb == QLatin1String("wait")) {
                return;
            } else if (verb == QLatin1String("complete")) {
                complete(arg.toInt());
                return;
            } else if (verb == QLatin1String("completeTwice")) {
                Completion completion = completion_;
                complete(arg.section(QLatin1Char(':'), 0, 0).toInt());
                if (*alive)
                    note(QStringLiteral("completeAgain"));
                if (completion)
                    completion(arg.section(QLatin1Char(':'), 1, 1).toInt(), {});
                return;
            }
        }
        if (*alive)
            complete(Completed);
    }
    std::function<void()> doneNote(const QString &what) {
        ScriptJournalPtr journal = journal_;
        const QString entry = what + QLatin1Char(':') + identifier_ + QStringLiteral(":done");
        return [journal, entry] {
            if (journal)
                journal->add(entry);
        };
    }
    void complete(int status) {
        // Once.
        if (Completion completion = std::move(completion_)) {
            completion_ = nullptr;
            completion(status, {});
        }
    }
    void note(const QString &what) {
        if (journal_)
            journal_->add(what + QLatin1Char(':') + identifier_);
    }
    QString identifier_;
    QString name_;
    QStringList steps_;
    int mode_ = 0;
    ScriptJournalPtr journal_;
    IKytoTaskViewHost *host_ = nullptr;
    QPointer<QWidget> lastPage_;
    Completion completion_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pravon::test
