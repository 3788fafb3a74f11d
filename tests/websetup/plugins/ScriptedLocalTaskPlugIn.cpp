// A local setup-task plug-in that follows its test's script. Steps, in order:
//   "progress:<text>"          reports progress
//   "readDeviceAttribute:<n>"  reads device attribute <n>; the controller is named after it
//   "controller:<identifier>"  completes with a task controller and a finish block
//   "interactive:<identifier>" completes with an interactive task the test drives (see
//                              IScriptedTaskDriver) and a finish block
//   "error:<code>[:<text>]"    completes with an error of domain "com.qz.kyto" (whose
//                              description is the text, when one is given)
//   "none"                     completes with neither
//   "wait"                     stops here: the test cancels the validation
//   "later"                    goes on with the next step on a later turn of the event loop
//   "repeat"                   misbehaves: the validation's completion runs a second time, with
//                              the controller "Repeated" ("repeatResolve" in the journal)
// The finish block, when run, writes "finishBlock" to the journal and nothing else: the host
// runs it off the main thread, where the task host may not be called. The journal also gets
// "validate:<uri>:<number of presentation options>" (or ":none") per validation, and
// "cancelValidation".
#include "tests/websetup/plugins/IScriptedPlugIn.h"
#include "tests/websetup/plugins/IScriptedTaskDriver.h"
#include "tests/websetup/plugins/ScriptedTaskController.h"
#include "websetup/plugins/IKytoTaskPlugIn.h"
#include "websetup/taskhost/IKytoTaskHost.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace pravon::test {
namespace {

// Which interactive task is alive; the task clears itself when it goes.
struct InteractiveRegistry {
    IScriptedTaskDriver *current = nullptr;
};

// A task that does what its test tells it through the driver side.
class InteractiveTaskController : public IKytoTaskController, public IScriptedTaskDriver {
public:
    InteractiveTaskController(QString identifier, QString name, ScriptJournalPtr journal,
                              std::shared_ptr<InteractiveRegistry> registry)
        : identifier_(std::move(identifier)), name_(std::move(name)), journal_(std::move(journal)),
          registry_(std::move(registry)) {
        registry_->current = this;
    }
    ~InteractiveTaskController() override {
        if (registry_->current == this)
            registry_->current = nullptr;
    }

    QString taskIdentifier() const override { return identifier_; }
    QString taskName() const override { return name_; }
    void startTask(IKytoTaskViewHost *viewHost, Completion completion) override {
        journal_->add(QStringLiteral("start:") + identifier_);
        ++starts_;
        viewHost_ = viewHost;
        completion_ = std::move(completion);
    }
    int mode() const override { return WaitsForContinueMode; }
    bool canComplete() const override { return canComplete_; }
    bool canReturn() const override { return canReturn_; }
    bool canCancelTask() const override { return true; }
    void setObserver(Observer observer) override { observer_ = std::move(observer); }
    bool performComplete() override {
        ++performCompletes_;
        return nextViewFollows_;
    }
    void performReturn() override { ++performReturns_; }
    void finishTask() override { journal_->add(QStringLiteral("finish:") + identifier_); }
    void cancelTask() override { journal_->add(QStringLiteral("cancel:") + identifier_); }
    void suspendTask() override {}

    IKytoTaskViewHost *viewHost() const override { return viewHost_; }
    int starts() const override { return starts_; }
    void setCanComplete(bool can) override { change(canComplete_, can, QStringLiteral("canComplete")); }
    void setCanReturn(bool can) override { change(canReturn_, can, QStringLiteral("canReturn")); }
    void setNextViewFollowsComplete(bool follows) override { nextViewFollows_ = follows; }
    int performCompletes() const override { return performCompletes_; }
    int performReturns() const override { return performReturns_; }
    void complete(int status) override {
        journal_->add(QStringLiteral("complete:") + QString::number(status));
        if (Completion completion = std::exchange(completion_, nullptr)) {
            lastCompletion_ = completion;
            completion(status, {});
        }
    }
    void completeAgain(int status) override {
        journal_->add(QStringLiteral("completeAgain:") + QString::number(status));
        if (Completion completion = lastCompletion_)
            completion(status, {});
    }

private:
    void change(bool &value, bool to, const QString &property) {
        value = to;
        if (observer_)
            observer_(property);
    }
    QString identifier_;
    QString name_;
    ScriptJournalPtr journal_;
    std::shared_ptr<InteractiveRegistry> registry_;
    IKytoTaskViewHost *viewHost_ = nullptr;
    Completion completion_;
    Completion lastCompletion_;
    Observer observer_;
    bool canComplete_ = false;
    bool canReturn_ = false;
    bool nextViewFollows_ = true;
    int starts_ = 0;
    int performCompletes_ = 0;
    int performReturns_ = 0;
};

// One validation's run through the script; a validation cancelled or dropped stops it.
struct ScriptRun {
    QStringList steps;
    QStringList uris;
    IKytoTaskHost *host = nullptr;
    IKytoTaskPlugIn::Progress progress;
    IKytoTaskPlugIn::Completion completion;
    ScriptJournalPtr journal;
    std::shared_ptr<InteractiveRegistry> registry;
    bool stopped = false;
    bool repeat = false;
    QString name;

    // Completes the validation (twice when the script says "repeat").
    static void complete(const std::shared_ptr<ScriptRun> &run,
                         std::unique_ptr<IKytoTaskController> controller, std::optional<Error> error,
                         std::function<void()> finish) {
        IKytoTaskPlugIn::Completion completion = run->completion;
        completion(std::move(controller), std::move(error), finish);
        if (!run->repeat)
            return;
        run->journal->add(QStringLiteral("repeatResolve"));
        completion(std::make_unique<ScriptedTaskController>(QStringLiteral("Repeated"),
                                                            QStringLiteral("Repeated"), run->journal),
                   std::nullopt, finish);
    }

    static void continueFrom(const std::shared_ptr<ScriptRun> &run, qsizetype from) {
        const QString uri = run->uris.value(0);
        IKytoTaskHost *host = run->host;
        ScriptJournalPtr journal = run->journal;
        auto finish = [journal] { journal->add(QStringLiteral("finishBlock")); };
        for (qsizetype i = from; i < run->steps.size() && !run->stopped; ++i) {
            const QString verb = run->steps[i].section(QLatin1Char(':'), 0, 0);
            const QString arg = run->steps[i].section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("progress") && run->progress) {
                run->progress(arg);
            } else if (verb == QLatin1String("readDeviceAttribute")) {
                run->name = host->deviceAttributeForName(arg, uri).toString();
            } else if (verb == QLatin1String("controller")) {
                complete(run, std::make_unique<ScriptedTaskController>(arg, run->name, journal), std::nullopt,
                         finish);
                return;
            } else if (verb == QLatin1String("interactive")) {
                complete(run,
                         std::make_unique<InteractiveTaskController>(arg, run->name, journal, run->registry),
                         std::nullopt, finish);
                return;
            } else if (verb == QLatin1String("error")) {
                QVariantMap userInfo;
                if (const QString text = arg.section(QLatin1Char(':'), 1); !text.isEmpty())
                    userInfo.insert(Error::LocalizedDescriptionKey, text);
                complete(run, nullptr,
                         Error(QStringLiteral("com.qz.kyto"), arg.section(QLatin1Char(':'), 0, 0).toInt(), userInfo),
                         {});
                return;
            } else if (verb == QLatin1String("none")) {
                complete(run, nullptr, std::nullopt, {});
                return;
            } else if (verb == QLatin1String("repeat")) {
                run->repeat = true;
            } else if (verb == QLatin1String("wait")) {
                return;
            } else if (verb == QLatin1String("later")) {
                QTimer::singleShot(0, QCoreApplication::instance(), [run, i] { continueFrom(run, i + 1); });
                return;
            }
        }
    }
};

class ScriptedValidation : public IKytoTaskValidation {
public:
    ScriptedValidation(std::shared_ptr<ScriptRun> run, ScriptJournalPtr journal)
        : run_(std::move(run)), journal_(std::move(journal)) {}
    ~ScriptedValidation() override { run_->stopped = true; }
    void cancelTaskApplicabilityValidation() override {
        run_->stopped = true;
        journal_->add(QStringLiteral("cancelValidation"));
    }

private:
    std::shared_ptr<ScriptRun> run_;
    ScriptJournalPtr journal_;
};

} // namespace

class ScriptedLocalTaskPlugIn : public QObject,
                                public IKytoTaskPlugIn,
                                public IScriptedPlugIn,
                                public IScriptedLocalTaskPlugIn {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IKytoTaskPlugIn_iid)
    Q_INTERFACES(pravon::IKytoTaskPlugIn pravon::test::IScriptedPlugIn pravon::test::IScriptedLocalTaskPlugIn)
public:
    IScriptedTaskDriver *interactiveTask() const override { return registry_->current; }
    void setScript(const QStringList &steps) override { steps_ = steps; }
    QStringList journal() const override { return journal_->entries(); }
    void clearJournal() override { journal_->clear(); }
    std::unique_ptr<IKytoTaskValidation>
    startValidatingTaskApplicability(const QStringList &deviceURIs, IKytoTaskHost &host, int,
                                     const std::optional<KytoPresentationOptions> &options, Progress progress,
                                     Completion completion) override {
        journal_->add(QStringLiteral("validate:") + deviceURIs.value(0) + QLatin1Char(':') +
                      (options ? QString::number(options->values.size()) : QStringLiteral("none")));
        auto run = std::make_shared<ScriptRun>();
        run->steps = steps_;
        run->uris = deviceURIs;
        run->host = &host;
        run->progress = std::move(progress);
        run->completion = std::move(completion);
        run->journal = journal_;
        run->registry = registry_;
        auto validation = std::make_unique<ScriptedValidation>(run, journal_);
        ScriptRun::continueFrom(run, 0);
        return validation;
    }

private:
    QStringList steps_;
    ScriptJournalPtr journal_ = std::make_shared<ScriptJournal>();
    std::shared_ptr<InteractiveRegistry> registry_ = std::make_shared<InteractiveRegistry>();
};

} // namespace pravon::test

#include "ScriptedLocalTaskPlugIn.moc"
