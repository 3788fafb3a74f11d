// The welcome screen's logic, without widgets: the texts the screen shows, the agreements flag
// (kept in the setup session, which outlives the model), whether Continue is possible (it
// follows the flag) and what Continue leads to, as a value the screen turns into its next
// screen. It also holds the consents sheet's texts and the addresses of the three links (the
// licence agreement, the privacy statement and the analytics provider's partner-privacy page,
// whose hosts are settings). The screen binds its view to it; tests drive it directly.
// Main thread only; does not own the context or its session.
#pragma once

#include "screens/context/TVKModelContext.h"

#include <QLocale>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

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
    // The agreements sentence in its parts: prefix, the licence link, " and ", the privacy link,
    // suffix; and the consents sentence: prefix, the "click here" link, suffix.
    QString agreementPrefix() const;
    QString endUserLicenseTitle() const;
    QString andTitle() const;
    QString privacyStatementTitle() const;
    QString agreementSuffix() const;
    QString userSettingsPrefix() const;
    QString clickHereTitle() const;
    QString userSettingsSuffix() const;
    // The consents sheet's texts.
    QString userSettingsTitle() const;
    QString allowUsageCheckboxTitle() const;
    QString allowUsageDescription() const;
    QString allowAppDataCheckboxTitle() const;
    QString allowAppDataDescription() const;
    QString analyticsLinkTitle() const;

    // The link targets. Hosts: the settings MakerWebSiteHost (default DefaultMakerWebSiteHost)
    // and AnalyticsProviderWebSiteHost (default DefaultAnalyticsProviderWebSiteHost).
    static inline const QString MakerWebSiteHostKey = QStringLiteral("MakerWebSiteHost");
    static inline const QString DefaultMakerWebSiteHost = QStringLiteral("www.qz.com");
    static inline const QString AnalyticsProviderWebSiteHostKey = QStringLiteral("AnalyticsProviderWebSiteHost");
    static inline const QString DefaultAnalyticsProviderWebSiteHost = QStringLiteral("policies.google.com");
    // A host setting that is blank counts as unset.
    QUrl endUserLicenseURL() const;
    QUrl privacyStatementURL() const;
    QUrl analyticsPartnersURL() const;

    // The consents as the sheet shows and changes them (the session's values, which the
    // application's usage tracker follows).
    bool isDeviceDataCollectionEnabled() const;
    void setDeviceDataCollectionEnabled(bool enabled);
    bool isAppDataCollectionEnabled() const;
    // The application's tracker follows the session: turning it off closes the analytics client.
    void setAppDataCollectionEnabled(bool enabled);

    // The session's flag.
    bool isLicenseAccepted() const;
    // The user's choice: stored in the session, and Continue follows it.
    void setLicenseAccepted(bool accepted);
    bool canContinue() const { return canContinue_; }
    // The screen's view was loaded. With the agreements accepted: the usage tracker sends the
    // application's start event and dispatches (the only place that sends it).
    void viewDidLoad();
    // The country of the user's region (upper case, "" when none is named), read from the
    // locale settings of the environment: the first set one of LC_ALL, LC_MONETARY, LC_NUMERIC,
    // LC_TIME and LANG decides ("de_DE.UTF-8@euro" names "DE"; "C", "POSIX" or a language alone
    // name none). LANGUAGE is the message language, not the region, and is never read.
    static QString regionCountryCode(const QProcessEnvironment &environment);
    // The controls are applied before the screen appears: the flag is taken from the session;
    // with the agreements not accepted, both usage-data consents are turned on (device data
    // first), and off again for the country code "DE" (by default the user's region in the
    // program's environment).
    void applyControlsState();
    void applyControlsState(const QLocale &locale);
    void applyControlsStateForCountry(const QString &countryCode);
    // Takes the flag from the session again (part of applyControlsState).
    void refresh();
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
