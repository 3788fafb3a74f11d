#include "screens/setup/model/TVKDeviceTestPageStepModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "screens/context/TVKModelContext.h"
#include "screens/setup/model/TVKPrintServerWords.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <utility>

namespace pravon {

namespace {

QString bold(const QString &text) {
    return localized(QStringLiteral("<b>%@</b>"), text);
}

// The words of the print server's state keywords (RFC 8011 5.3.8 and 5.4.12, PWG 5100.3 and
// 5100.9). An empty text: the keyword says nothing the user can act on (a job on its way, a
// transition) and is left unsaid.
const std::map<QString, const char *> &reasonWordsTable() {
    static const std::map<QString, const char *> table = {
        // Jobs.
        {QStringLiteral("job-canceled-by-user"), "The job was cancelled by a user."},
        {QStringLiteral("job-canceled-by-operator"),
         "The job was cancelled by an operator of the print server."},
        {QStringLiteral("job-canceled-at-device"), "The job was cancelled at the printer."},
        {QStringLiteral("aborted-by-system"), "The print server stopped the job."},
        {QStringLiteral("job-aborted-by-system"), "The print server stopped the job."},
        {QStringLiteral("job-hold-until-specified"),
         "The job is held until a set time, or until someone releases it."},
        {QStringLiteral("job-held-for-review"), "The job is held until someone reviews it."},
        {QStringLiteral("job-password-wait"), "The job waits for a password."},
        {QStringLiteral("job-data-insufficient"), "The print server has not received the whole page yet."},
        {QStringLiteral("document-access-error"), "The print server could not read the page."},
        {QStringLiteral("document-format-error"), "The printer could not read the page's format."},
        {QStringLiteral("unsupported-document-format"), "The printer does not accept the page's format."},
        {QStringLiteral("unsupported-compression"), "The printer does not accept the page's compression."},
        {QStringLiteral("compression-error"), "The page's compressed data could not be read."},
        {QStringLiteral("submission-interrupted"), "Sending the page was interrupted."},
        {QStringLiteral("resources-are-not-ready"),
         "The paper or other supplies the job needs are not ready."},
        {QStringLiteral("printer-stopped"), "The printer is stopped."},
        {QStringLiteral("printer-stopped-partly"), "Part of the printer is stopped."},
        {QStringLiteral("service-off-line"), "The printing service is off line."},
        {QStringLiteral("job-completed-with-errors"), "The printer reported errors while printing."},
        {QStringLiteral("completed-with-errors"), "The printer reported errors while printing."},
        {QStringLiteral("job-completed-with-warnings"), "The printer reported warnings while printing."},
        {QStringLiteral("completed-with-warnings"), "The printer reported warnings while printing."},
        {QStringLiteral("job-incoming"), ""},
        {QStringLiteral("job-outgoing"), ""},
        {QStringLiteral("job-queued"), ""},
        {QStringLiteral("job-queued-for-marker"), ""},
        {QStringLiteral("job-transforming"), ""},
        {QStringLiteral("job-interpreting"), ""},
        {QStringLiteral("job-printing"), ""},
        {QStringLiteral("job-fetchable"), ""},
        {QStringLiteral("job-restartable"), ""},
        {QStringLiteral("queued-in-device"), ""},
        {QStringLiteral("job-completed-successfully"), ""},
        {QStringLiteral("processing-to-stop-point"), ""},
        // Printers (without their -error, -warning or -report suffix).
        {QStringLiteral("paused"), "The printer's queue is paused."},
        {QStringLiteral("shutdown"), "The printer is shut down."},
        {QStringLiteral("offline"), "The printer is off line."},
        {QStringLiteral("timed-out"), "The printer does not answer."},
        {QStringLiteral("connecting-to-device"), "The print server is trying to reach the printer."},
        {QStringLiteral("media-empty"), "The printer is out of paper."},
        {QStringLiteral("media-needed"), "The printer needs paper."},
        {QStringLiteral("media-low"), "The printer's paper is low."},
        {QStringLiteral("media-jam"), "Paper is jammed in the printer."},
        {QStringLiteral("toner-empty"), "The printer is out of toner."},
        {QStringLiteral("toner-low"), "The printer's toner is low."},
        {QStringLiteral("marker-supply-empty"), "The printer is out of ink or toner."},
        {QStringLiteral("marker-supply-low"), "The printer's ink or toner is low."},
        {QStringLiteral("marker-waste-full"), "The printer's waste ink or toner container is full."},
        {QStringLiteral("door-open"), "A door of the printer is open."},
        {QStringLiteral("cover-open"), "A cover of the printer is open."},
        {QStringLiteral("input-tray-missing"), "A paper tray of the printer is missing."},
        {QStringLiteral("output-tray-missing"), "The printer's output tray is missing."},
        {QStringLiteral("output-area-full"), "The printer's output tray is full."},
        {QStringLiteral("spool-area-full"), "The print server has no room left for jobs."},
        {QStringLiteral("developer-empty"), "The printer is out of developer."},
        {QStringLiteral("fuser-over-temp"), "The printer's fuser is too hot."},
        {QStringLiteral("fuser-under-temp"), "The printer's fuser is warming up."},
        {QStringLiteral("interpreter-resource-unavailable"),
         "The printer lacks a resource it needs to print."},
        {QStringLiteral("opc-near-eol"), "The printer's drum is near the end of its life."},
        {QStringLiteral("opc-life-over"), "The printer's drum must be replaced."},
        {QStringLiteral("moving-to-paused"), ""},
        {QStringLiteral("stopping"), ""},
        {QStringLiteral("other"), ""},
    };
    return table;
}

// A printer reason's keyword without its severity suffix (RFC 8011 5.4.12).
QString withoutSeverity(const QString &keyword) {
    for (const QLatin1String suffix :
         {QLatin1String("-error"), QLatin1String("-warning"), QLatin1String("-report")})
        if (keyword.endsWith(suffix) && keyword != QLatin1String("job-completed-with-errors") &&
            keyword != QLatin1String("completed-with-errors"))
            return keyword.chopped(suffix.size());
    return keyword;
}

// Sentences joined by spaces, empty ones left out.
QString sentences(const QStringList &parts) {
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(QLatin1Char(' '));
}

// The print server's own text (a message of the job or the queue), named as the server's.
QString serverSays(const QString &message) {
    return message.trimmed().isEmpty()
               ? QString()
               : localized(QStringLiteral("The print server says: %@"),
                           TVKTestPagePrinter::boundedText(message.trimmed()));
}

// An error of our own side (the connection's), named as ours.
QString connectionSays(const QString &error) {
    return error.trimmed().isEmpty()
               ? QString()
               : localized(QStringLiteral("The connection to the print server reported: %@"),
                           TVKTestPagePrinter::boundedText(error.trimmed()));
}

// The print server's own words on a refusal, else the words for its status.
QString refusalSays(const TVKTestPageJobReport &report) {
    // What the user can do comes after the server's own words too.
    return sentences({report.detail.trimmed().isEmpty()
                          ? TVKPrintServerWords::refusal(report.refusal, report.refusalKeyword)
                          : serverSays(report.detail),
                      TVKPrintServerWords::advice(report.refusal)});
}

} // namespace

QString TVKDeviceTestPageStepModel::stepTitle() {
    return localized(QStringLiteral("Test Page"));
}

QString TVKDeviceTestPageStepModel::printButtonTitle() {
    return localized(QStringLiteral("Print Test Page"));
}

QString TVKDeviceTestPageStepModel::scanButtonTitle() {
    return localized(QStringLiteral("Scan Test Page"));
}

QString TVKDeviceTestPageStepModel::printSegmentLabel() {
    return localized(QStringLiteral("Print"));
}

QString TVKDeviceTestPageStepModel::scanSegmentLabel() {
    return localized(QStringLiteral("Scan"));
}

QString TVKDeviceTestPageStepModel::jobTitle() {
    return localized(QStringLiteral("Test Page"));
}

QString TVKDeviceTestPageStepModel::printExplanation(const QString &paperName) {
    if (paperName.isEmpty())
        return localized(
            QStringLiteral("To ascertain that the printer has been successfully configured, ensure there "
                           "is paper in the printer's paper tray, and then click %@."),
            bold(printButtonTitle()));
    // The paper's name comes from the print server (the device's or its driver's own text) and
    // goes into rich text: escaped, so that it shows as itself.
    return localized(
        QStringLiteral("To perform this optional step, place a sheet of %@ paper in the printer's paper "
                       "tray, and then click %@."),
        paperName.toHtmlEscaped(), bold(printButtonTitle()));
}

QString TVKDeviceTestPageStepModel::scanExplanation() {
    return localized(
        QStringLiteral("To perform this optional step, place a single-page document on the scanner "
                       "according to the placement markings, and then click %@. If working properly "
                       "the scanned image will appear in the preview area."),
        bold(scanButtonTitle()));
}

QString TVKDeviceTestPageStepModel::connectingMessage() {
    return localized(QStringLiteral("Connecting to the scanner..."));
}

QString TVKDeviceTestPageStepModel::scanningMessage() {
    return localized(QStringLiteral("Scanning..."));
}

QString TVKDeviceTestPageStepModel::warmingUpMessage() {
    return localized(QStringLiteral("The scanner is warming up..."));
}

TVKDeviceTestPageStepModel::MoreInfo TVKDeviceTestPageStepModel::scannerNotReachable(quint64 locationType,
                                                                                     bool airPrintCapable) {
    const QString title = localized(QStringLiteral("Unable to communicate with the device."));
    if (locationType == 1 && airPrintCapable)
        return {title,
                localized(QStringLiteral("Check that the USB cable is securely connected to the USB ports on "
                                         "the device and this computer."))};
    if (locationType == 1)
        return {title, localized(QStringLiteral(
                           "Check that the USB cable is securely connected to the USB ports on "
                           "the device and this computer. If still not working, turn your device "
                           "off, wait a few moments, and turn it on again."))};
    return {title,
            localized(QStringLiteral(
                "Make sure your device is powered on and connected to the network, and then try again."))};
}

TVKDeviceTestPageStepModel::MoreInfo TVKDeviceTestPageStepModel::noDocument() {
    return {localized(QStringLiteral("A document is not loaded")),
            localized(QStringLiteral("Place an item on the scanner and try again."))};
}

TVKDeviceTestPageStepModel::MoreInfo TVKDeviceTestPageStepModel::scannerError(const QString &description) {
    return {localized(QStringLiteral("The scanner reported an error")), description};
}

QString TVKDeviceTestPageStepModel::printingMessage() {
    return localized(QStringLiteral("Printing the test page..."));
}

QString TVKDeviceTestPageStepModel::printedMessage() {
    return localized(QStringLiteral("The test page was printed."));
}

QString TVKDeviceTestPageStepModel::reasonsInWords(const QStringList &keywords) {
    const auto &table = reasonWordsTable();
    QStringList said;
    QStringList unknown;
    for (const QString &keyword : keywords) {
        // Only well-formed keywords are named: anything else is not the server's keyword.
        if (!TVKTestPagePrinter::isKeyword(keyword) || keyword == QLatin1String("none"))
            continue;
        auto found = table.find(keyword);
        if (found == table.end())
            found = table.find(withoutSeverity(keyword));
        if (found == table.end()) {
            if (!unknown.contains(keyword))
                unknown << keyword;
            continue;
        }
        const QString english = QString::fromUtf8(found->second);
        if (english.isEmpty())
            continue;
        const QString words = localized(english);
        if (!said.contains(words))
            said << words;
    }
    if (!unknown.isEmpty()) {
        // Whole keywords, as many as fit in a server text's length.
        QString named;
        for (const QString &keyword : unknown) {
            const QString longer = named.isEmpty() ? keyword : named + QStringLiteral(", ") + keyword;
            if (longer.size() > TVKTestPagePrinter::kMaxTextOctets) {
                named += QStringLiteral(", ...");
                break;
            }
            named = longer;
        }
        said << localized(QStringLiteral("Other reasons the print server gives: %@."), named);
    }
    return said.join(QLatin1Char(' '));
}

TVKDeviceTestPageStepModel::PrintState
TVKDeviceTestPageStepModel::stateForReport(const TVKTestPageJobReport &report) {
    switch (report.outcome) {
    case TVKTestPageJobReport::Printed:
        return PrintState::Printed;
    case TVKTestPageJobReport::PrintedWithErrors:
        return PrintState::PrintedWithErrors;
    case TVKTestPageJobReport::QueueStopped:
        return PrintState::QueueStopped;
    case TVKTestPageJobReport::Held:
        return PrintState::Held;
    case TVKTestPageJobReport::Cancelled:
        return PrintState::Cancelled;
    case TVKTestPageJobReport::NotYetPrinted:
        return PrintState::NotYetPrinted;
    case TVKTestPageJobReport::NotFollowed:
    case TVKTestPageJobReport::JobUnknown:
        return PrintState::NotFollowed;
    case TVKTestPageJobReport::Aborted:
    case TVKTestPageJobReport::NotSent:
        break;
    }
    return PrintState::Failed;
}

TVKDeviceTestPageStepModel::PrintPane
TVKDeviceTestPageStepModel::paneForReport(const TVKTestPageJobReport &report) {
    const TVKTestPageJobSnapshot &seen = report.seen;
    const QString jobWords = reasonsInWords(seen.jobReasons);
    const QString printerWords = reasonsInWords(seen.printerReasons);
    PrintPane pane;
    pane.kind = PrintPane::Warning;
    switch (report.outcome) {
    case TVKTestPageJobReport::Printed:
        pane.kind = PrintPane::Status;
        pane.text = printedMessage();
        return pane;
    case TVKTestPageJobReport::PrintedWithErrors:
        pane.info.title = localized(QStringLiteral("The test page was printed, with errors."));
        pane.info.description = sentences(
            {jobWords.isEmpty() ? localized(QStringLiteral("The printer reported errors while printing."))
                                : jobWords,
             serverSays(seen.jobMessage),
             localized(QStringLiteral("Look at the printed page, and at the printer's display."))});
        break;
    case TVKTestPageJobReport::QueueStopped:
        // The queue's own words first: they say why it stopped (and who stopped it).
        pane.info.title = localized(QStringLiteral("The printer is stopped."));
        pane.info.description = sentences(
            {serverSays(seen.printerMessage), printerWords, jobWords,
             localized(QStringLiteral("The test page waits in the print queue and prints once the printer is "
                                      "resumed in the system's printer settings."))});
        break;
    case TVKTestPageJobReport::Held:
        pane.info.title = localized(QStringLiteral("The test page is held in the print queue."));
        pane.info.description = sentences(
            {jobWords, serverSays(seen.jobMessage),
             localized(QStringLiteral("It prints once it is released in the system's printer settings."))});
        break;
    case TVKTestPageJobReport::Cancelled:
        pane.info.title = localized(QStringLiteral("The test page was cancelled."));
        pane.info.description = sentences(
            {jobWords.isEmpty() ? localized(QStringLiteral("Its print job was cancelled before it printed."))
                                : jobWords,
             serverSays(seen.jobMessage)});
        break;
    case TVKTestPageJobReport::Aborted:
        pane.info.title = localized(QStringLiteral("The test page was not printed."));
        pane.info.description = sentences(
            {jobWords.isEmpty() ? localized(QStringLiteral("The print server stopped the job.")) : jobWords,
             serverSays(seen.jobMessage), printerWords});
        break;
    case TVKTestPageJobReport::NotYetPrinted:
        pane.info.title = localized(QStringLiteral("The page is not printed yet."));
        // Sent, not yet printed: what the server says of the job and the printer, else what to look at.
        pane.info.description = sentences(
            {localized(QStringLiteral("The test page was sent, but the printer has not printed it yet.")),
             serverSays(seen.jobMessage), jobWords, printerWords});
        if (jobWords.isEmpty() && printerWords.isEmpty() && seen.jobMessage.trimmed().isEmpty())
            pane.info.description = sentences(
                {pane.info.description, localized(QStringLiteral("Make sure the printer is turned on and "
                                                                 "connected, and that it has paper."))});
        break;
    case TVKTestPageJobReport::NotFollowed:
        pane.info.title = localized(QStringLiteral("The test page could not be followed."));
        if (report.failure == TVKTestPageFailure::Refused)
            // The server answers, but not about the job.
            pane.info.description = sentences(
                {localized(QStringLiteral("The test page was sent, but the print server would not tell how "
                                          "its job went, so whether it printed is not known. It may have "
                                          "printed: look at the printer.")),
                 refusalSays(report)});
        else
            pane.info.description = sentences(
                {localized(QStringLiteral("The test page was sent, but the print server stopped answering, "
                                          "so whether it printed is not known. It may have printed: look "
                                          "at the printer.")),
                 connectionSays(report.localError)});
        break;
    case TVKTestPageJobReport::JobUnknown:
        pane.info.title = localized(QStringLiteral("The test page could not be followed."));
        pane.info.description = sentences(
            {localized(QStringLiteral("The test page was sent, but its job is no longer known to the print "
                                      "server, so whether it printed cannot be told. Look at the printer.")),
             serverSays(report.detail)});
        break;
    case TVKTestPageJobReport::NotSent:
        pane.info.title = localized(QStringLiteral("The test page was not printed."));
        switch (report.failure) {
        case TVKTestPageFailure::Refused:
            pane.info.description =
                sentences({localized(QStringLiteral("The print server refused the test page.")),
                           refusalSays(report)});
            break;
        case TVKTestPageFailure::TimedOut:
            // The server may have taken the page without its answer arriving in time.
            pane.info.description = sentences(
                {localized(QStringLiteral("The print server did not answer in time, so the test page may not "
                                          "have been sent. Make sure the printing service is running, and "
                                          "then try again.")),
                 connectionSays(report.localError)});
            break;
        case TVKTestPageFailure::NotWritten:
            pane.info.description =
                localized(QStringLiteral("The test page could not be prepared for printing."));
            break;
        case TVKTestPageFailure::NoPrintLibrary:
            pane.info.description =
                localized(QStringLiteral("The print system's client library is missing on this computer."));
            break;
        case TVKTestPageFailure::ServerUnreachable:
        case TVKTestPageFailure::ServerLost:
        case TVKTestPageFailure::Stopped:
        case TVKTestPageFailure::None:
            pane.info.description = sentences(
                {localized(QStringLiteral("The print server cannot be reached. Make sure the printing service "
                                          "is running, and then try again.")),
                 connectionSays(report.localError)});
            break;
        }
        break;
    }
    pane.text = pane.info.title;
    return pane;
}

TVKDeviceTestPageStepModel::TVKDeviceTestPageStepModel(QObject *parent) : QObject(parent) {
    connect(&scanRun_, &TVKScanTestRun::changed, this, &TVKDeviceTestPageStepModel::changed);
    connect(&scanRun_, &TVKScanTestRun::scanCompleted, this, &TVKDeviceTestPageStepModel::scanCompleted);
}

TVKDeviceTestPageStepModel::~TVKDeviceTestPageStepModel() {
    // The worker's follow ends at once; a page still being sent is sent, and nothing is told.
    if (printCancel_)
        printCancel_->cancel();
    scanRun_.disconnect(this);
}

void TVKDeviceTestPageStepModel::setContext(const TVKModelContext &models, std::shared_ptr<ITVKPrinter> device) {
    setSettingsReader([&models](const QString &key) { return models.setting(key); });
    setBackgroundRunner([&models](std::function<void()> work) { models.runInBackground(std::move(work)); });
    setDevice(std::move(device), models.usageTracker());
}

void TVKDeviceTestPageStepModel::setSettingsReader(std::function<QVariant(const QString &)> setting) {
    setting_ = std::move(setting);
}

void TVKDeviceTestPageStepModel::setBackgroundRunner(std::function<void(std::function<void()>)> runInBackground) {
    runInBackground_ = std::move(runInBackground);
}

void TVKDeviceTestPageStepModel::stopPrintFollow() {
    if (printState_ == PrintState::Printing && printCancel_ && !followedPage_) {
        // The print server has not taken the page yet: the send ends within its bound, and Print
        // stays off until then, so that no second page goes while the first may still arrive.
        stopOnceSent_ = true;
        return;
    }
    if (printCancel_)
        printCancel_->cancel();
    printCancel_.reset();
    stopOnceSent_ = false;
    // The page's end is no longer followed: nothing is told of it until the step has its queue
    // again, and then it is followed again.
    if (printState_ == PrintState::Printing) {
        unfollowedPage_ = followedPage_;
        printState_ = PrintState::Idle;
    }
    followedPage_.reset();
}

void TVKDeviceTestPageStepModel::setPrinter(const QString &queueName) {
    printer_ = queueName;
    if (unfollowedPage_ && unfollowedPage_->queue == printer_ && printState_ != PrintState::Printing &&
        runInBackground_) {
        TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepModel] - Following test page job %@ again",
               QString::number(unfollowedPage_->jobID));
        followPage(*std::exchange(unfollowedPage_, std::nullopt));
    }
}

void TVKDeviceTestPageStepModel::setDevice(std::shared_ptr<ITVKPrinter> device,
                                           ITVKUsageTracker *usageTracker) {
    device_ = std::move(device);
    usageTracker_ = usageTracker;
    // The scanner is searched for when Scan is pressed; an AirScan scanner waits for the maker's.
    TVKScanTestRun::Timing timing;
    timing.searchTimeoutMs = kScannerSearchTimeoutMs;
    timing.airScanGraceMs = kAirScanGraceMs;
    timing.openTimeoutMs = kScannerOpenTimeoutMs;
    timing.stallTimeoutMs = kScanStallTimeoutMs;
    bool graceSet = false;
    const int grace = setting_ ? setting_(AirScanGraceKey).toInt(&graceSet) : 0;
    if (graceSet && grace >= 0)
        timing.airScanGraceMs = std::min(grace, kAirScanGraceMs);
    scanRun_.setDevice(device_, timing);
}

namespace {

// A worker's end of a follow, told on the main thread unless the follow was stopped meanwhile.
void answerFollow(const QPointer<TVKDeviceTestPageStepModel> &self,
                  const std::shared_ptr<const TVKCancellationToken> &cancel,
                  const TVKTestPageJobReport &report) {
    if (cancel->isCancelled())
        return;
    if (!report.printed())
        TVKLog(LogLevel::Error,
               "[TVKDeviceTestPageStepModel] - Test page job %@ not printed (outcome %@, failure "
               "%@): %@ %@ %@ %@",
               QString::number(report.jobID), QString::number(int(report.outcome)),
               QString::number(int(report.failure)), report.seen.jobReasons.join(QLatin1Char(',')),
               report.seen.printerReasons.join(QLatin1Char(',')), report.seen.printerMessage,
               report.detail + QLatin1Char(' ') + report.localError);
    DispatchQueue::main()->async([self, cancel, report] {
        if (self && !cancel->isCancelled())
            self->notePrintFinished(report);
    });
}

} // namespace

void TVKDeviceTestPageStepModel::printTestPage(std::shared_ptr<TVKPaper> paper, const QString &label) {
    if (printer_.isEmpty() || printState_ == PrintState::Printing || !runInBackground_)
        return;
    notePrintStarted();
    emit changed();
    const QPointer<TVKDeviceTestPageStepModel> self(this);
    printCancel_ = TVKCancellationToken::make();
    runInBackground_([self, cancel = std::shared_ptr<const TVKCancellationToken>(printCancel_),
                      queue = printer_, paper, label, title = jobTitle(), limit = jobFollowLimit_] {
        // The job's identifier goes to the model as soon as the server took the page, so that
        // a follow stopped later can be taken up again.
        const auto sent = [self, cancel, queue](int jobID) {
            DispatchQueue::main()->async([self, cancel, page = SentPage{queue, jobID}] {
                if (self)
                    self->notePageSent(cancel, page);
            });
        };
        // Printed means completed at the printer: the job is followed up to the limit, or
        // until the model stops it.
        answerFollow(
            self, cancel,
            TVKTestPagePrinter::printAndFollow(queue, paper.get(), label, title, limit, cancel, sent));
    });
}

void TVKDeviceTestPageStepModel::followPage(const SentPage &page) {
    notePrintStarted();
    followedPage_ = page;
    emit changed();
    const QPointer<TVKDeviceTestPageStepModel> self(this);
    printCancel_ = TVKCancellationToken::make();
    runInBackground_([self, cancel = std::shared_ptr<const TVKCancellationToken>(printCancel_), page,
                      limit = jobFollowLimit_] {
        answerFollow(self, cancel,
                     TVKTestPagePrinter::followJob(page.jobID, page.queue, limit, Seconds(15.0), cancel));
    });
}

void TVKDeviceTestPageStepModel::notePageSent(const std::shared_ptr<const TVKCancellationToken> &cancel,
                                              const SentPage &page) {
    if (cancel != printCancel_)
        return;
    followedPage_ = page;
    if (!std::exchange(stopOnceSent_, false) || printer_ == page.queue)
        return;
    // The screen went while the page was being sent, and is not back: its follow stops now.
    stopPrintFollow();
    emit changed();
}

void TVKDeviceTestPageStepModel::notePrintStarted() {
    printState_ = PrintState::Printing;
    lastReport_ = {};
    unfollowedPage_.reset();
    stopOnceSent_ = false;
}

void TVKDeviceTestPageStepModel::notePrintFinished(const TVKTestPageJobReport &report) {
    printCancel_.reset();
    followedPage_.reset();
    stopOnceSent_ = false;
    lastReport_ = report;
    printState_ = stateForReport(report);
    if (report.printed())
        pagePrinted_ = true;
    // The usage event goes whether or not the page printed.
    sendUsageEvent(QStringLiteral("TestPageDidPrint"), -1);
    emit changed();
    emit printFinished(report.printed());
}

TVKDeviceTestPageStepModel::PrintPane TVKDeviceTestPageStepModel::printPane() const {
    PrintPane pane;
    switch (printState_) {
    case PrintState::Idle:
        return pane;
    case PrintState::Printing:
        pane.kind = PrintPane::Progress;
        pane.text = printingMessage();
        return pane;
    default:
        return paneForReport(lastReport_);
    }
}

void TVKDeviceTestPageStepModel::resetProgressState() {
    pagePrinted_ = pageScanned_ = false;
    // A page whose follow stopped is not taken up on a queue found anew.
    unfollowedPage_.reset();
    if (printState_ != PrintState::Printing)
        printState_ = PrintState::Idle;
    scanRun_.clearPreview();
}

unsigned TVKDeviceTestPageStepModel::headerProgressState() const {
    if ((supportPrint_ && !pagePrinted_) || (supportScan_ && !pageScanned_))
        return 0;
    return 2;
}

bool TVKDeviceTestPageStepModel::isPaneSpinning(Tab tab) const {
    if (tab == ScanTab)
        return scanRun_.isSpinning();
    return printState_ == PrintState::Printing;
}

TVKDeviceTestPageStepModel::PrintPane TVKDeviceTestPageStepModel::paneFor(Tab tab) const {
    if (tab == PrintTab)
        return printPane();
    PrintPane pane;
    const auto progress = [&pane](const QString &text) {
        pane.kind = PrintPane::Progress;
        pane.text = text;
    };
    const auto warning = [&pane](const MoreInfo &info) {
        pane.kind = PrintPane::Warning;
        pane.text = info.title;
        pane.info = info;
    };
    switch (scanRun_.notice()) {
    case TVKScanTestRun::Notice::None:
        break;
    case TVKScanTestRun::Notice::Connecting:
        progress(connectingMessage());
        break;
    case TVKScanTestRun::Notice::Scanning:
        progress(scanningMessage());
        break;
    case TVKScanTestRun::Notice::WarmingUp:
        progress(warmingUpMessage());
        break;
    case TVKScanTestRun::Notice::NoDocument:
        warning(noDocument());
        break;
    case TVKScanTestRun::Notice::ScannerNotReachable:
        warning(scannerNotReachable(device_ ? quint64(device_->locationType()) : quint64(0),
                                    device_ && device_->isAirPrintCapable()));
        break;
    case TVKScanTestRun::Notice::ScannerError:
        warning(scannerError(scanRun_.errorDescription()));
        break;
    }
    return pane;
}

void TVKDeviceTestPageStepModel::stopScanning() {
    scanRun_.close();
    scanRun_.dropScanner();
}

void TVKDeviceTestPageStepModel::scanCompleted() {
    pageScanned_ = true;
    sendUsageEvent(QStringLiteral("TestPageDidScan"), 1);
    emit changed();
}

void TVKDeviceTestPageStepModel::sendUsageEvent(const QString &action, std::int64_t value) {
    if (!usageTracker_)
        return;
    usageTracker_->sendEvent(QStringLiteral("PrintQueueSetup"), action,
                             device_ ? device_->modelName() : QString(), value);
    usageTracker_->dispatch();
}

} // namespace pravon
