// The welcome screen's logic, without widgets: the texts the screen shows, the agreements flag
// (kept in the setup session, which outlives the model), whether Continue is possible (it
// follows the flag) and what Continue leads to, as a value the screen turns into its next
// screen. The screen binds its view to it; tests drive it directly.
// Main thread only; does not own the context or its session.
#pragma once

#include "screens/context/TVKModelContext.h"

#include <QLocale>
#include <QObject>
#include <QString>

namespace pravon {

class TVKSetupSession;

class TVKSmartSetupModel : public QObject {
    Q_OBJECT
public:
    // What Continue leads to.
    enum class NextStep {
        None,           // Continue is not possible: the agreements are not accepted
        PreparePrinter, // the prepare-printer screen of the setup family
    };

    explicit TVKSmartSetupModel(TVKModelContext &context, QObject *parent = nullptr);

    // "Welcome to <application name>!".
    QString title() const;
    QString details() const;
    // The agreements check box's text.
    QString agreementsText() const;
    QString continueTitle() const;

    // The session's flag.
    bool isLicenseAccepted() const;
    // The user's choice: stored in the session, and Continue follows it.
    void setLicenseAccepted(bool accepted);
    bool canContinue() const { return canContinue_; }
    // Takes the flag from the session again (the screen is about to appear).
    void refresh();
    // The screen's view was loaded. With the agreements accepted: the usage tracker sends the
    // application's start event and dispatches. Otherwise both usage-data consents are turned on
    // in the session, and off again at once for the country code "DE" of the given locale.
    void viewDidLoad(const QLocale &locale = QLocale());
    // Where Continue leads now.
    NextStep nextStep() const;
    TVKModelContext &context() const { return context_; }

signals:
    void canContinueChanged(bool canContinue);

private:
    void setCanContinue(bool value);

    TVKModelContext &context_;
    TVKSetupSession &session_;
    bool canContinue_ = false;
};

} // namespace pravon
