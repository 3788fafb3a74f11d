// The scripted plug-ins' task controller: a task with an identifier and a name that completes
// with status 1 as soon as it is started. Header-only; main thread.
#pragma once

#include "websetup/plugins/IKytoTaskController.h"

namespace pravon::test {

class ScriptedTaskController : public IKytoTaskController {
public:
    ScriptedTaskController(QString identifier, QString name) : identifier_(std::move(identifier)), name_(std::move(name)) {}
    QString taskIdentifier() const override { return identifier_; }
    QString taskName() const override { return name_; }
    void startTask(IKytoTaskViewHost *, Completion completion) override {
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
    void finishTask() override {}
    void cancelTask() override {}
    void suspendTask() override {}

private:
    QString identifier_;
    QString name_;
};

} // namespace pravon::test
