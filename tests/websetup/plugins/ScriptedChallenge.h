// The scripted plug-ins' printer authentication challenge: it writes how it was answered to the
// journal ("credentials:<user>:entered:<login>:<password>" or "credentials:<user>:cancelled"),
// and "credentials:<user>:answeredAgain" for every answer after the first, and
// "credentials:<user>:unanswered" when it goes without an answer. Header-only; main thread.
#pragma once

#include "tests/websetup/plugins/ScriptJournal.h"
#include "websetup/plugins/IKytoTaskController.h"

namespace pravon::test {

class ScriptedChallenge : public IKytoPrinterAuthenticationChallenge {
public:
    ScriptedChallenge(QString user, ScriptJournalPtr journal)
        : user_(std::move(user)), journal_(std::move(journal)) {}
    ~ScriptedChallenge() override {
        if (!answered_)
            note(QStringLiteral("unanswered"));
    }
    QString proposedUserName() const override { return user_; }
    QString localizedDescriptionText() const override {
        return QStringLiteral("The printer asks for the administrator's name and password of %1.").arg(user_);
    }
    void completeChallenge(const QString &userName, const QString &password) override {
        answer(QStringLiteral("entered:") + userName + QLatin1Char(':') + password);
    }
    void cancelChallenge() override { answer(QStringLiteral("cancelled")); }

private:
    void answer(const QString &how) {
        note(answered_ ? QStringLiteral("answeredAgain") : how);
        answered_ = true;
    }
    void note(const QString &what) {
        if (journal_)
            journal_->add(QStringLiteral("credentials:") + user_ + QLatin1Char(':') + what);
    }
    QString user_;
    ScriptJournalPtr journal_;
    bool answered_ = false;
};

} // namespace pravon::test
