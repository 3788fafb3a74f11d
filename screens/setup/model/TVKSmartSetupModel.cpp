/*
 * Builds the welcome screen's texts and link addresses and gates the step that follows it.
 * Consents and licence acceptance are read from and written straight to the setup session, so the
 * only state cached here is canContinue_. It starts false and changes through setCanContinue
 * alone, which setLicenseAccepted and refresh call; nextStep reads this cache, not the session. A
 * new model on a session with the licence already accepted therefore gives no next step until
 * refresh or an applyControlsState call has run.
 */
#include "screens/setup/model/TVKSmartSetupModel.h"

#include "base/core/TVKLocalized.h"
#include "analytics/usage/ITVKUsageTracker.h"
#include "screens/session/TVKSetupSession.h"

#include <QCoreApplication>

namespace pravon {

// Both references are kept for the model's whole life, so the context and the session it returns
// here must outlive the model. Nothing is read from the session yet.
TVKSmartSetupModel::TVKSmartSetupModel(TVKModelContext &context, QObject *parent)
    : QObject(parent), context_(context), session_(context.session()) {}

QString TVKSmartSetupModel::title() const {
    return localized(QStringLiteral("Welcome to %@!"), QCoreApplication::applicationName());
}

QString TVKSmartSetupModel::details() const {
    return localized(
        QStringLiteral("Power on your device to easily set up, connect, and begin printing with Pravon.\n"
                       "Let's get your QZ printer or scanner ready to use!"));
}

// Joined from the same parts the separate getters give, so the plain sentence and one assembled
// with links read alike. The blanks belong to the parts: the prefix ends with one and andTitle has
// one on each side, so a translation has to keep them.
QString TVKSmartSetupModel::agreementsText() const {
    return agreementPrefix() + endUserLicenseTitle() + andTitle() + privacyStatementTitle() + agreementSuffix();
}

// Symbolic keys: their English texts stand in until a strings table gives others.
QString TVKSmartSetupModel::agreementPrefix() const {
    return localized(TVKTextKey{QStringLiteral("I_Have_Read_Agreement_prefix"), QStringLiteral("I have read and accept the ")});
}
QString TVKSmartSetupModel::endUserLicenseTitle() const {
    return localized(TVKTextKey{QStringLiteral("End_User_License_Agreement"), QStringLiteral("End-User License Agreement")});
}
QString TVKSmartSetupModel::andTitle() const { return localized(QStringLiteral(" and ")); }
QString TVKSmartSetupModel::privacyStatementTitle() const { return localized(QStringLiteral("Privacy Statement")); }
QString TVKSmartSetupModel::agreementSuffix() const {
    return localized(TVKTextKey{QStringLiteral("I_Have_Read_Agreement_suffix"), QStringLiteral(".")});
}
QString TVKSmartSetupModel::userSettingsPrefix() const {
    return localized(TVKTextKey{QStringLiteral("User_Settings_prefix"), QStringLiteral("To review what usage data may be sent, ")});
}
QString TVKSmartSetupModel::clickHereTitle() const { return localized(QStringLiteral("click here")); }
QString TVKSmartSetupModel::userSettingsSuffix() const {
    return localized(TVKTextKey{QStringLiteral("User_Settings_suffix"), QStringLiteral(".")});
}

QString TVKSmartSetupModel::userSettingsTitle() const { return localized(QStringLiteral("User Settings")); }
QString TVKSmartSetupModel::allowUsageCheckboxTitle() const {
    return localized(QStringLiteral("Allow usage information to be sent"));
}
QString TVKSmartSetupModel::allowUsageDescription() const {
    return localized(QStringLiteral(
        "QZ collects and analyzes printer usage and technical data from QZ devices for the purposes of providing and "
        "improving products, services and business operations, and delivering relevant information and benefits. QZ "
        "may also analyze this data in combination with other data collected in accordance with the QZ Privacy "
        "Statement."));
}
QString TVKSmartSetupModel::allowAppDataCheckboxTitle() const {
    return localized(QStringLiteral("Allow your %@ software to send data to QZ"), QCoreApplication::applicationName());
}
QString TVKSmartSetupModel::allowAppDataDescription() const {
    return localized(QStringLiteral("In order to deliver better versions of your %@ software, QZ will periodically "
                                    "collect anonymous usage data (some information may be collected using Google "
                                    "Analytics) and transmit that data to QZ."),
                     QCoreApplication::applicationName());
}
QString TVKSmartSetupModel::analyticsLinkTitle() const {
    return localized(QStringLiteral("Click here to learn more about Google Analytics"));
}

namespace {
// The setting must be a bare host name, since setHost does not split off a scheme or a path.
// Trimming comes before the empty test so that a setting of blanks alone also falls back to the
// default.
QUrl linkURL(const TVKModelContext &context, const QString &scheme, const QString &hostKey,
             const QString &defaultHost, const QString &path) {
    QString host = context.stringSetting(hostKey).trimmed();
    if (host.isEmpty())
        host = defaultHost;
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    // With a host present the path has to begin with a slash, or QUrl treats the whole address as
    // invalid.
    url.setPath(path);
    return url;
}
} // namespace

QUrl TVKSmartSetupModel::endUserLicenseURL() const {
    return linkURL(context_, QStringLiteral("https"), MakerWebSiteHostKey, DefaultMakerWebSiteHost,
                   QStringLiteral("/go/sweula"));
}
QUrl TVKSmartSetupModel::privacyStatementURL() const {
    return linkURL(context_, QStringLiteral("http"), MakerWebSiteHostKey, DefaultMakerWebSiteHost,
                   QStringLiteral("/go/privacy"));
}
QUrl TVKSmartSetupModel::analyticsPartnersURL() const {
    return linkURL(context_, QStringLiteral("https"), AnalyticsProviderWebSiteHostKey,
                   DefaultAnalyticsProviderWebSiteHost, QStringLiteral("/policies/privacy/partners"));
}

bool TVKSmartSetupModel::isDeviceDataCollectionEnabled() const { return session_.isDeviceUsageTrackingEnabled(); }
void TVKSmartSetupModel::setDeviceDataCollectionEnabled(bool enabled) { session_.setDeviceUsageTrackingEnabled(enabled); }
bool TVKSmartSetupModel::isAppDataCollectionEnabled() const { return session_.isAppUsageTrackingEnabled(); }
void TVKSmartSetupModel::setAppDataCollectionEnabled(bool enabled) {
    session_.setAppUsageTrackingEnabled(enabled);
}

QString TVKSmartSetupModel::continueTitle() const { return localized(QStringLiteral("Continue")); }

bool TVKSmartSetupModel::isLicenseAccepted() const { return session_.isLicenseAccepted(); }

// The session is written first, so a slot on canContinueChanged that asks isLicenseAccepted
// already gets the new value. Withdrawing the acceptance leaves both consents as they are.
void TVKSmartSetupModel::setLicenseAccepted(bool accepted) {
    session_.setLicenseAccepted(accepted);
    setCanContinue(accepted);
}

// May be called repeatedly: canContinueChanged is emitted only when the session's flag differs
// from the cached one.
void TVKSmartSetupModel::refresh() { setCanContinue(isLicenseAccepted()); }

// Nothing is sent while the licence is not accepted, and accepting it later sends nothing by
// itself, as setLicenseAccepted does not come here. No record of earlier calls is kept, so each
// call with the licence accepted sends the event again.
void TVKSmartSetupModel::viewDidLoad() {
    if (!isLicenseAccepted())
        return;
    if (ITVKUsageTracker *tracker = context_.usageTracker()) {
        tracker->sendApplicationStartEvent();
        tracker->dispatch();
    }
}

// The first variable that is not empty settles the answer even when it names no country: LC_ALL
// "C" with LANG "de_DE" gives an empty string, not "DE".
QString TVKSmartSetupModel::regionCountryCode(const QProcessEnvironment &environment) {
    for (const char *name : {"LC_ALL", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LANG"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        if (value.isEmpty())
            continue; // an empty variable counts as not set
        // language[_territory][.codeset][@modifier]
        const QString locale = value.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
        // For "fr_ca.UTF-8" the locale is now "fr_ca", the underscore is at 2, and the remaining
        // "ca" is returned as "CA".
        const qsizetype underscore = locale.indexOf(QLatin1Char('_'));
        if (underscore < 0)
            return QString();
        const QString territory = locale.mid(underscore + 1);
        // Exactly two letters are accepted, so "es_419" (digits) and "zh_Hant_TW" (the rest is
        // "Hant_TW") name no country.
        const bool letters = territory.size() == 2 && territory.at(0).isLetter() && territory.at(1).isLetter();
        return letters ? territory.toUpper() : QString();
    }
    return QString();
}

void TVKSmartSetupModel::applyControlsState() {
    applyControlsStateForCountry(regionCountryCode(QProcessEnvironment::systemEnvironment()));
}

// Can differ from the environment's answer for a language alone: QLocale fills in a likely
// country, so QLocale("de") gives "DE", while the environment value "de" gives an empty code.
void TVKSmartSetupModel::applyControlsState(const QLocale &locale) {
    applyControlsStateForCountry(QLocale::territoryToCode(locale.territory()));
}

// The refresh comes first so that Continue follows the session even when the early return is
// taken. Once the licence is accepted the consents are left as the user set them; before that,
// each call overwrites them with the defaults for the country.
void TVKSmartSetupModel::applyControlsStateForCountry(const QString &countryCode) {
    refresh();
    if (isLicenseAccepted())
        return;
    session_.setDeviceUsageTrackingEnabled(true);
    session_.setAppUsageTrackingEnabled(true);
    // The comparison is case-sensitive, so the caller must pass the code in upper case, as
    // regionCountryCode does. An empty code counts as another country and leaves both consents on.
    if (countryCode == QLatin1String("DE")) {
        session_.setDeviceUsageTrackingEnabled(false);
        session_.setAppUsageTrackingEnabled(false);
    }
}

TVKSmartSetupModel::NextStep TVKSmartSetupModel::nextStep() const {
    return canContinue_ ? NextStep::PreparePrinter : NextStep::None;
}

// The value is stored before the signal goes out, so a slot that calls nextStep or canContinue
// gets the new state.
void TVKSmartSetupModel::setCanContinue(bool value) {
    if (value == canContinue_)
        return;
    canContinue_ = value;
    emit canContinueChanged(value);
}

} // namespace pravon
