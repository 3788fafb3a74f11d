#include "screens/setup/model/TVKFinishConfigurationModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/printer/ITVKPrinter.h"
#include "screens/session/TVKSetupSession.h"
#include "websetup/launcher/ITVKUtilityLauncher.h"

#include <cmath>

namespace pravon {

TVKFinishConfigurationModel::TVKFinishConfigurationModel(TVKModelContext &context,
                                                         std::shared_ptr<ITVKPrinter> printer,
                                                         QObject *parent)
    : QObject(parent), context_(context), printer_(std::move(printer)) {
    // The queue made for the device, as the session holds it now and whenever it changes (a
    // finish screen made ahead waits for the connect screen after it to make one).
    TVKSetupSession &session = context_.session();
    const auto takeQueue = [this, &session] {
        if (const std::optional<TVKSetupQueue> &queue = session.madeQueue())
            updatePrinterURL(queue->deviceURI, queue->identifier);
    };
    takeQueue();
    connect(&session, &TVKSetupSession::madeQueueChanged, this, takeQueue);
}

void TVKFinishConfigurationModel::updatePrinterURL(const QString &printerURL, const QString &queueName) {
    printerURL_ = printerURL;
    printerQueueName_ = queueName;
}

QString TVKFinishConfigurationModel::modelName() const {
    return printer_ ? printer_->modelName() : QString();
}

void TVKFinishConfigurationModel::setState(State state) {
    if (state == state_)
        return;
    state_ = state;
    if (state == ThankYou || state == ContinueOnline) {
        if (ITVKUsageTracker *tracker = context_.usageTracker()) {
            tracker->sendEvent(QStringLiteral("Finish"), QStringLiteral("FinishConfiguration"), modelName());
            tracker->dispatch();
        }
    }
    emit stateChanged(state);
}

TVKFinishConfigurationModel::State
TVKFinishConfigurationModel::choosePresentation(ITVKUtilityLauncher &launcher, QUrl *utilityApplication) {
    State state = ThankYou;
    if (!URLsToOpen_.isEmpty()) {
        state = ContinueOnline;
    } else if (shouldLaunchUtility_ && !TVKNetworkPrinter::isSharedNetworkPrinter(printer_.get())) {
        const QUrl utility = launcher.utilityURL();
        if (!utility.isEmpty()) {
            if (utilityApplication)
                *utilityApplication = utility;
            state = setupComplete_ ? UtilityHandOver : ThankYou;
        }
    }
    setState(state);
    return state;
}

void TVKFinishConfigurationModel::setTransitionInProgress(bool inProgress) {
    if (inProgress == transitionInProgress_)
        return;
    transitionInProgress_ = inProgress;
    emit transitionInProgressChanged(inProgress);
}

void TVKFinishConfigurationModel::sendUtilityLaunchedEvent() {
    if (ITVKUsageTracker *tracker = context_.usageTracker()) {
        tracker->sendEvent(QStringLiteral("Finish"), QStringLiteral("LaunchQZUtility"), modelName());
        tracker->dispatch();
    }
}

QString TVKFinishConfigurationModel::percentEscaped(const QString &text) {
    // Letters, digits and "-._" are kept by the encoder itself; "~" is escaped as well.
    return QString::fromLatin1(
        text.toUtf8().toPercentEncoding(QByteArrayLiteral("!$()*+,"), QByteArrayLiteral("~")));
}

std::optional<QString>
TVKFinishConfigurationModel::launchURLString(const std::optional<QRectF> &mainWindowFrame) const {
    QString device;
    if (!printerQueueName_.isEmpty())
        device = QStringLiteral("qid=") + percentEscaped(printerQueueName_);
    else if (!printerURL_.isEmpty())
        device = QStringLiteral("uri=") + percentEscaped(printerURL_);
    else
        return std::nullopt;
    long x = 0, y = 0;
    if (mainWindowFrame) {
        x = std::lround(mainWindowFrame->x() + mainWindowFrame->width() * 0.5);
        y = std::lround(mainWindowFrame->y() + mainWindowFrame->height() * 0.5);
    }
    const ITVKUsageTracker *tracker = context_.usageTracker();
    const QString consent = tracker && tracker->isDeviceDataCollectionEnabled() ? QStringLiteral("optedIn")
                                                                                : QStringLiteral("optedOut");
    // Put together piece by piece: the escaped device part holds "%XX" sequences that a format
    // would take for its own placeholders.
    return QStringLiteral("qzutility://?") + device +
           QStringLiteral("&droppedTask=PrintQueueSetupAssistant&usageDataCollectionConsent=") + consent +
           QStringLiteral("&action=LandingPage&centerWindow=") + QString::number(x) + QLatin1Char('x') +
           QString::number(y);
}

std::optional<QUrl>
TVKFinishConfigurationModel::launchURL(const std::optional<QRectF> &mainWindowFrame) const {
    const std::optional<QString> text = launchURLString(mainWindowFrame);
    if (!text)
        return std::nullopt;
    return QUrl::fromEncoded(text->toLatin1(), QUrl::StrictMode);
}

QList<QUrl> TVKFinishConfigurationModel::webPagesToOpen() const {
    QList<QUrl> pages;
    for (const QUrl &url : URLsToOpen_) {
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            pages << url;
        else
            TVKLog(LogLevel::Warning, "[Finish] - Not opening %@: only web pages are opened", url.toString());
    }
    return pages;
}

QString TVKFinishConfigurationModel::backTitle() {
    return localized(QStringLiteral("Back"));
}
QString TVKFinishConfigurationModel::doneTitle() {
    return localized(QStringLiteral("Done"));
}
QString TVKFinishConfigurationModel::continueWithUtilityTitle() {
    return localized(QStringLiteral("Continue with QZ Utility"));
}
QString TVKFinishConfigurationModel::continueWithUtilityDescription() {
    return localized(
        QStringLiteral("Now that you are connected and essential software is installed, use QZ Utility "
                       "to complete remaining printer setup tasks."));
}
QString TVKFinishConfigurationModel::openUtilityButtonTitle() {
    return localized(QStringLiteral("Open QZ Utility..."));
}
QString TVKFinishConfigurationModel::completeConfigurationTitle() {
    return localized(QStringLiteral("Thank You!"));
}
QString TVKFinishConfigurationModel::completeConfigurationDescription() {
    return localized(QStringLiteral("Your device is set up and ready to use."));
}
QString TVKFinishConfigurationModel::transitionText() {
    return localized(QStringLiteral("Preparing to open QZ Utility..."));
}
QString TVKFinishConfigurationModel::continueOnlineTitle() {
    return localized(QStringLiteral("Continue Online"));
}
QString TVKFinishConfigurationModel::continueOnlineDescription() const {
    return softwareInstalled_
               ? localized(QStringLiteral(
                     "Now that you are connected and essential software is installed, remaining "
                     "printer setup tasks will occur online."))
               : localized(
                     QStringLiteral("Now that you are connected, remaining setup tasks will occur online."));
}
QString TVKFinishConfigurationModel::continueOnlineButtonTitle() {
    return localized(QStringLiteral("Continue Online..."));
}
QString TVKFinishConfigurationModel::utilityActionText() {
    return localized(
        QStringLiteral("Click <b>Open QZ Utility</b> and then follow the steps presented. Once QZ Utility "
                       "has opened, Pravon will automatically close."));
}
QString TVKFinishConfigurationModel::continueOnlineActionText() {
    return localized(
        QStringLiteral("Click <b>Continue Online</b> to open your Web browser and then follow the steps "
                       "presented. Once your browser has opened, Pravon will automatically close."));
}

QString TVKFinishConfigurationModel::doneButtonTitle() const {
    switch (state_) {
    case UtilityHandOver:
        return openUtilityButtonTitle();
    case ContinueOnline:
        return continueOnlineButtonTitle();
    default:
        return doneTitle();
    }
}

} // namespace pravon
