#include "screens/setup/model/TVKScanTestRun.h"

namespace pravon {

TVKScanTestRun::Action TVKScanTestRun::requestScan(bool scannerKnown, bool scannerOpen, bool scannerBusy) {
    if (scannerBusy || phase_ == Phase::Scanning)
        return Action::None;
    completed_ = false;
    errorDescription_.clear();
    if (scannerKnown && scannerOpen)
        return Action::StartScan;
    notice_ = Notice::Connecting;
    if (scannerKnown) {
        phase_ = Phase::Opening;
        return Action::OpenScanner;
    }
    phase_ = Phase::Searching;
    return Action::SearchScanner;
}

TVKScanTestRun::Action TVKScanTestRun::scannerOpened(bool documentReady) {
    notice_ = documentReady ? Notice::None : Notice::NoDocument;
    if (!isScanRequested())
        return Action::None;
    return Action::StartScan;
}

void TVKScanTestRun::scanStarted() {
    phase_ = Phase::Scanning;
    notice_ = Notice::Scanning;
}

void TVKScanTestRun::statusChanged(bool warmingUp) {
    if (phase_ == Phase::Scanning)
        notice_ = warmingUp ? Notice::WarmingUp : Notice::Scanning;
}

void TVKScanTestRun::documentStatusChanged(bool documentReady, bool afterCompletedScan) {
    if (phase_ == Phase::Scanning)
        return;
    if (!documentReady && !afterCompletedScan)
        notice_ = Notice::NoDocument;
    else if (documentReady && notice_ == Notice::NoDocument)
        notice_ = Notice::None;
}

void TVKScanTestRun::scanFinished() {
    phase_ = Phase::Idle;
    notice_ = Notice::None;
    completed_ = true;
}

void TVKScanTestRun::scanFailed(int code, int noDocumentCode, const QString &description) {
    phase_ = Phase::Idle;
    if (code == noDocumentCode) {
        notice_ = Notice::NoDocument;
        return;
    }
    notice_ = Notice::ScannerError;
    errorDescription_ = description;
}

void TVKScanTestRun::scannerLost() {
    // A scan asked for or running ends with the reason; an idle run has nothing to tell.
    if (phase_ != Phase::Idle)
        notice_ = Notice::ScannerNotReachable;
    else if (isSpinning())
        notice_ = Notice::None;
    phase_ = Phase::Idle;
}

void TVKScanTestRun::searchTimedOut() {
    if (phase_ == Phase::Searching || phase_ == Phase::Opening)
        notice_ = Notice::ScannerNotReachable;
    phase_ = Phase::Idle;
}

void TVKScanTestRun::closed() {
    if (isSpinning())
        notice_ = Notice::None;
    phase_ = Phase::Idle;
}

bool TVKScanTestRun::isSpinning() const {
    return notice_ == Notice::Connecting || notice_ == Notice::Scanning || notice_ == Notice::WarmingUp;
}

} // namespace pravon
