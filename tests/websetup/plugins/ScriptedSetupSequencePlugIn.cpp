// A setup-sequence plug-in that follows its test's script. Steps, in order, per resolve until a
// step that completes it:
//   "serve:no"                 startSetup answers no session (only as the first step)
//   "readDeviceAttribute:<n>"  reads device attribute <n> of the first device; the next task is
//                              named after its value
//   "progress:<text>"          reports progress
//   "track:<action>"           sends a usage event through the host
//   "task:<identifier>"        completes with a task controller
//   "error:<code>"             completes with an error of domain "com.qz.kyto"
//   "end"                      completes with neither (no further task)
// and, anywhere in the script, how the session's shutdown ends:
//   "shutdown:later"           on a later turn of the event loop (without it: at once)
//   "shutdown:never"           never
// The journal gets "startSetup:<uris>", "skipOnlineSetup:<true|false>", "shutDown",
// "waitForShuttingDown" and the tasks' starts, finishes and cancels.
#include "tests/websetup/plugins/IScriptedPlugIn.h"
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

    void resolveNextTask(Progress progress, Credentials, Resolved completion) override {
        QString taskName;
        while (!steps_.isEmpty()) {
            const QString step = steps_.takeFirst();
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("readDeviceAttribute")) {
                taskName = host_.deviceAttributeForName(arg, uris_.value(0)).toString();
            } else if (verb == QLatin1String("progress")) {
                if (progress)
                    progress(arg);
            } else if (verb == QLatin1String("track")) {
                host_.trackPrinterSetupAction(arg, taskName);
            } else if (verb == QLatin1String("task")) {
                completion(std::make_unique<ScriptedTaskController>(arg, taskName, journal_), std::nullopt);
                return;
            } else if (verb == QLatin1String("error")) {
                completion(nullptr, KytoResolveError{Error(KytoResolveError::Domain, arg.toInt()), {}, {}});
                return;
            } else if (verb == QLatin1String("end")) {
                break;
            }
        }
        completed_ = true;
        completion(nullptr, std::nullopt);
    }
    void cancelResolve() override {}
    void skipOnlineSetup(bool offline) override {
        journal_->add(QStringLiteral("skipOnlineSetup:") + (offline ? QStringLiteral("true") : QStringLiteral("false")));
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
    QStringList steps_;
    QStringList uris_;
    IKytoTaskHost &host_;
    ScriptJournalPtr journal_;
    QString shutdown_;
    bool completed_ = false;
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
    std::unique_ptr<INimboSetupSession> startSetup(const QStringList &deviceURIs, IKytoTaskHost &host) override {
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
