// The welcome screen's logic, without widgets: the texts the screen shows, the agreements flag
// (kept in the setup session, which outlives the model) and whether Continue is possible, which
// follows the flag. The screen binds its view to it; tests drive it directly.
// Main thread only; does not own the session.
#pragma once

#include "navigation/ITVKSetupSession.h"

#include <QObject>
#include <QString>

namespace pravon {

class TVKSmartSetupModel : public QObject {
    Q_OBJECT
public:
    explicit TVKSmartSetupModel(ITVKSetupSession *session, QObject *parent = nullptr);

    // "Welcome to <application name>!".
    QString title() const;
    QString details() const;
    // The agreements check box's text.
    QString agreementsText() const;
    QString continueTitle() const;

    // The session's flag; false without a session.
    bool isLicenseAccepted() const;
    // The user's choice: stored in the session, and Continue follows it.
    void setLicenseAccepted(bool accepted);
    bool canContinue() const { return canContinue_; }
    // Takes the flag from the session again (the screen is about to appear).
    void refresh();

signals:
    void canContinueChanged(bool canContinue);

private:
    void setCanContinue(bool value);

    ITVKSetupSession *session_;
    bool canContinue_ = false;
};

} // namespace pravon
