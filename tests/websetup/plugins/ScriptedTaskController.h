// The scripted plug-ins' task controller: a task with an identifier and a name that completes
// with status 1 as soon as it is started; starts, finishes and cancels go to the journal, when
// it has one. Header-only; main thread.
#pragma once

#include "tests/websetup/plugins/ScriptJournal.h"
#include "websetup/plugins/IKytoTaskController.h"

namespace pravon::test {

class ScriptedTaskController : public IKytoTaskController {
public:
    ScriptedTaskController(QString identifier, QString name, ScriptJournalPtr journal = nullptr)
        : identifier_(std::move(identifier)), name_(std::move(name)), journal_(std::move(journal)) {}
    QString taskIdentifier() const override { return identifier_; }
    QString taskName() const override { return name_; }
    void startTask(IKytoTaskViewHost *, Completion completion) override {
        note(QStringLiteral("start"));
        if (completion)
            completion(Completed, {});
    }
    int mode() const override { return 0; }
    bool canComplete() const override { return true; }
    bool canReturn() const override { return false; }
    bool canCancelTask() const override { return true; }
    void setObserver(Observer) override {}
    bool performComplete() override { return false; }
    void performReturn() override {}
    void finishTask() override { note(QStringLiteral("finish")); }
    void cancelTask() override { note(QStringLiteral("cancel")); }
    void suspendTask() override {}

private:
    void note(const QString &what) {
        if (journal_)
            journal_->add(what + QLatin1Char(':') + identifier_);
    }
    QString identifier_;
    QString name_;
    ScriptJournalPtr journal_;
};

} // namespace pravon::test
