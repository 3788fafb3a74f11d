// A setup-sequence plug-in that follows its test's script. Steps, in order, per resolve until a
// step that completes it:
//   "serve:no"                 startSetup answers no session (only as the first step)
//   "readDeviceAttribute:<n>"  reads device attribute <n> of the first device; the next task is
//                              named after its value
//   "progress:<text>"          reports progress
//   "track:<action>"           sends a usage event through the host
//   "credentials:<user>"       hands a printer authentication challenge to the credentials
//                              block (see ScriptedChallenge)
//   "task:<identifier>"        completes with a task controller; the identifier may carry the
//                              task's own steps (see ScriptedTaskController)
//   "error:<code>"             completes with an error of domain "com.qz.kyto"
//   "error:<code>:recover"     the same with the options "Try Again" and "Cancel" and a recovery
//                              attempter that journals "recover:<code>:<return code>" and takes
//                              over (answers true)
//   "later"                    goes on with the next step on a later turn of the event loop
//   "wait"                     stops: the resolve never completes (until it is cancelled)
//   "none"                     completes with neither, the setup not completed
//   "end"                      completes with neither (no further task), the setup completed
//   "mark:<text>"              journals "mark:<text>" (a test counts the resolves that reach it)
//   "repeat"                   misbehaves: the resolve's completion runs a second time, with the
//                              task "Repeated|view:Repeated" ("repeatResolve" in the journal)
// and, anywhere in the script, how the session's shutdown ends:
//   "shutdown:later"           on a later turn of the event loop (without it: at once)
//   "shutdown:never"           never
// The journal gets "startSetup:<uris>", "cancelResolve", "skipOnlineSetup:<true|false>",
// "shutDown", "waitForShuttingDown" and the tasks' starts, finishes and cancels.
#include "tests/websetup/plugins/IScriptedPlugIn.h"
#include "tests/websetup/plugins/ScriptedChallenge.h"
#include "tests/websetup/plugins/ScriptedTaskController.h"
#include "websetup/plugins/IKytoSetupSequencePlugIn.h"
#include "websetup/taskhost/IKytoTaskHost.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace pravon::test {
namespace {

class ScriptedSession : public INimboSetupSession {
public:
    ScriptedSession(QStringList steps, QStringList uris, IKytoTaskHost &host, ScriptJournalPtr journal)
        : steps_(std::move(steps)), uris_(std::move(uris)), host_(host), journal_(std::move(journal)) {
        for (const QString &step : steps_)
            if (step.startsWith(QLatin1String("shutdown:")))
                shutdown_ = step.section(QLatin1Char(':'), 1);
    }

    ~ScriptedSession() override { *alive_ = false; }

    void resolveNextTask(Progress progress, Credentials credentials, Resolved completion) override {
        taskName_.clear();
        progress_ = std::move(progress);
        credentials_ = std::move(credentials);
        completion_ = std::move(completion);
        run();
    }
    void cancelResolve() override {
        journal_->add(QStringLiteral("cancelResolve"));
        completion_ = nullptr;
    }
    void skipOnlineSetup(bool offline) override {
        journal_->add(QStringLiteral("skipOnlineSetup:") +
                      (offline ? QStringLiteral("true") : QStringLiteral("false")));
    }
    bool isSetupCompleted() const override { return completed_; }
    QList<QUrl> requestedURLsToOpen() const override { return {}; }
    QStringList deviceURIs() const override { return uris_; }
    void shutDown() override { journal_->add(QStringLiteral("shutDown")); }
    void waitForShuttingDown(std::function<void()> completion) override {
        journal_->add(QStringLiteral("waitForShuttingDown"));
        if (!completion || shutdown_ == QLatin1String("never"))
            return;
        if (shutdown_ == QLatin1String("later"))
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(completion));
        else
            completion();
    }

private:
    // Follows the script until a step completes the resolve, or stops it.
    void run() {
        std::shared_ptr<bool> alive = alive_;
        while (!steps_.isEmpty() && *alive && completion_) {
            const QString step = steps_.takeFirst();
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("readDeviceAttribute")) {
                taskName_ = host_.deviceAttributeForName(arg, uris_.value(0)).toString();
            } else if (verb == QLatin1String("progress")) {
                if (progress_)
                    progress_(arg);
            } else if (verb == QLatin1String("credentials")) {
                if (credentials_)
                    credentials_(std::make_unique<ScriptedChallenge>(arg, journal_));
            } else if (verb == QLatin1String("track")) {
                host_.trackPrinterSetupAction(arg, taskName_);
            } else if (verb == QLatin1String("task")) {
                complete(std::make_unique<ScriptedTaskController>(arg, taskName_, journal_), std::nullopt);
                return;
            } else if (verb == QLatin1String("error")) {
                const int code = arg.section(QLatin1Char(':'), 0, 0).toInt();
                KytoResolveError error{Error(KytoResolveError::Domain, code), {}, {}};
                if (arg.section(QLatin1Char(':'), 1) == QLatin1String("recover")) {
                    error.error =
                        Error(KytoResolveError::Domain, code,
                              {{Error::LocalizedDescriptionKey, QStringLiteral("The setup stopped.")}});
                    error.recoveryOptions = {QStringLiteral("Try Again"), QStringLiteral("Cancel")};
                    ScriptJournalPtr journal = journal_;
                    error.recoveryAttempter = [journal, code](int returnCode) {
                        journal->add(QStringLiteral("recover:%1:%2").arg(code).arg(returnCode));
                        return true;
                    };
                }
                complete(nullptr, std::move(error));
                return;
            } else if (verb == QLatin1String("later")) {
                QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
                    if (*alive)
                        run();
                });
                return;
            } else if (verb == QLatin1String("wait")) {
                return;
            } else if (verb == QLatin1String("none")) {
                complete(nullptr, std::nullopt);
                return;
            } else if (verb == QLatin1String("mark")) {
                journal_->add(step);
            } else if (verb == QLatin1String("repeat")) {
                repeatNext_ = true;
            } else if (verb == QLatin1String("end")) {
                break;
            }
        }
        if (!*alive || !completion_)
            return;
        completed_ = true;
        complete(nullptr, std::nullopt);
    }
    void complete(std::unique_ptr<IKytoTaskController> task, std::optional<KytoResolveError> error) {
        // Once per resolve.
        if (Resolved completion = std::move(completion_)) {
            completion_ = nullptr;
            const bool repeat = std::exchange(repeatNext_, false);
            ScriptJournalPtr journal = journal_;
            completion(std::move(task), std::move(error));
            if (repeat) {
                journal->add(QStringLiteral("repeatResolve"));
                completion(std::make_unique<ScriptedTaskController>(QStringLiteral("Repeated|view:Repeated"),
                                                                    QStringLiteral("Repeated"), journal),
                           std::nullopt);
            }
        }
    }

    QStringList steps_;
    QStringList uris_;
    IKytoTaskHost &host_;
    ScriptJournalPtr journal_;
    QString shutdown_;
    bool completed_ = false;
    bool repeatNext_ = false;
    QString taskName_;
    Progress progress_;
    Credentials credentials_;
    Resolved completion_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

class ScriptedSetupSequencePlugIn : public QObject, public IKytoSetupSequencePlugIn, public IScriptedPlugIn {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IKytoSetupSequencePlugIn_iid)
    Q_INTERFACES(pravon::IKytoSetupSequencePlugIn pravon::test::IScriptedPlugIn)
public:
    void setScript(const QStringList &steps) override { steps_ = steps; }
    QStringList journal() const override { return journal_->entries(); }
    void clearJournal() override { journal_->clear(); }
    std::unique_ptr<INimboSetupSession> startSetup(const QStringList &deviceURIs,
                                                   IKytoTaskHost &host) override {
        journal_->add(QStringLiteral("startSetup:") + deviceURIs.join(QLatin1Char(' ')));
        if (steps_.value(0) == QLatin1String("serve:no"))
            return nullptr;
        return std::make_unique<ScriptedSession>(steps_, deviceURIs, host, journal_);
    }

private:
    QStringList steps_;
    ScriptJournalPtr journal_ = std::make_shared<ScriptJournal>();
};

} // namespace pravon::test

#include "ScriptedSetupSequencePlugIn.moc"
