/*
 * Runs a print test and a scan test in two tabs and keeps the widgets in line with the model.
 * Clicks go to the model; its changed signal comes back to showModel, which updates the buttons,
 * header, scan preview, message pane and spinner. Two images are kept, the page drawn for the
 * preferred paper and the scan, and the current tab picks the one shown. Expanding the step
 * chooses the tab and restores the header; collapsing stops the scan, while the following of a
 * print is stopped only by stopAllActivities.
 */
#include "screens/setup/TVKDeviceTestPageStepController.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKTextViewWithInfoButton.h"
#include "discovery/printer/ITVKPrinter.h"
#include "printqueues/queue/TVKPaperChooser.h"
#include "printqueues/testpage/TVKTestPageView.h"
#include "screens/setup/TVKMoreInfoPopover.h"
#include "screens/setup/TVKScanPreviewImage.h"

#include "ui_DeviceTestPageStepController.h"

#include <QDialog>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pravon {

TVKDeviceTestPageStepController::TVKDeviceTestPageStepController(const TVKModelContext &models,
                                                                 std::shared_ptr<ITVKPrinter> device,
                                                                 QString testPageTitle)
    : testPageTitle_(std::move(testPageTitle)) {
    // The context is set before the signals are connected, while the widget pointers are still
    // null and showModel could not run.
    model_.setContext(models, std::move(device));
    connect(&model_, &TVKDeviceTestPageStepModel::changed, this, &TVKDeviceTestPageStepController::showModel);
    connect(&model_, &TVKDeviceTestPageStepModel::printFinished, this,
            &TVKDeviceTestPageStepController::printFinished);
    auto *view = new QWidget;
    Ui::DeviceTestPageStepController ui;
    ui.setupUi(view);
    selectTabControl_ = ui.selectTabControl;
    controlsTabView_ = ui.controlsTabView;
    previewImageView_ = ui.previewImageView;
    printTestPageExplanationLabel_ = ui.printTestPageExplanationLabel;
    scanTestPageExplanationLabel_ = ui.scanTestPageExplanationLabel;
    warningIconView_ = ui.warningIconView;
    printTestPageButton_ = ui.printTestPageButton;
    scanTestPageButton_ = ui.scanTestPageButton;
    scanProgressIndicator_ = ui.scanProgressIndicator;
    progressTextView_ = ui.progressTextView;

    auto &fonts = TVKFontsCollection::sharedCollection();
    ui.stepTextLabel->setFont(fonts.checkGroupFont());
    ui.stepTextLabel->setText(TVKDeviceTestPageStepModel::stepTitle());
    ui.progressIndicator->setAccessibleName(TVKDeviceTestPageStepModel::stepTitle());
    previewImageView_->setAccessibleName(TVKDeviceTestPageStepModel::stepTitle());
    // The order matters: a tab's index is used as the model's Tab value and as the page number in
    // controlsTabView_. currentChanged is connected further down, since adding the first tab to an
    // empty bar already emits it.
    selectTabControl_->addTab(TVKDeviceTestPageStepModel::printSegmentLabel());
    selectTabControl_->addTab(TVKDeviceTestPageStepModel::scanSegmentLabel());
    printTestPageButton_->setText(TVKDeviceTestPageStepModel::printButtonTitle());
    scanTestPageButton_->setText(TVKDeviceTestPageStepModel::scanButtonTitle());
    // Both buttons as wide as the wider title needs.
    const int width =
        std::max(printTestPageButton_->sizeHint().width(), scanTestPageButton_->sizeHint().width());
    // Both size hints are read after the titles are set: with hints of 96 and 120 both buttons
    // become 120 wide.
    printTestPageButton_->setFixedWidth(width);
    scanTestPageButton_->setFixedWidth(width);
    printTestPageExplanationLabel_->setText(TVKDeviceTestPageStepModel::printExplanation());
    scanTestPageExplanationLabel_->setText(TVKDeviceTestPageStepModel::scanExplanation());
    progressTextView_->setFont(fonts.descriptionSmallFont());
    progressTextView_->document()->setDefaultFont(fonts.descriptionSmallFont());
    progressTextView_->setFrameShape(QFrame::NoFrame);
    // A status line, not a box to type in: it takes no keyboard focus (its info button does)
    // and shows on the step's own background.
    progressTextView_->setFocusPolicy(Qt::NoFocus);
    progressTextView_->viewport()->setAutoFillBackground(false);
    progressTextView_->setAccessibleName(TVKDeviceTestPageStepModel::stepTitle());
    auto *info = new QToolButton(progressTextView_);
    info->setAutoRaise(true);
    info->setIcon(view->style()->standardIcon(QStyle::SP_MessageBoxInformation));
    info->setAccessibleName(localized(QStringLiteral("More Info")));
    infoButton_ = info;
    progressTextView_->setButton(infoButton_);
    infoButton_->hide();
    warningIconView_->setPixmap(view->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(22, 22));

    connect(printTestPageButton_, &QPushButton::clicked, this,
            &TVKDeviceTestPageStepController::printTestPage);
    connect(scanTestPageButton_, &QPushButton::clicked, this, &TVKDeviceTestPageStepController::scanTestPage);
    connect(selectTabControl_, &QTabBar::currentChanged, this,
            &TVKDeviceTestPageStepController::selectControlTab);
    connect(infoButton_, &QAbstractButton::clicked, this,
            &TVKDeviceTestPageStepController::moreInfoButtonPressed);
    setOutlets({view, ui.stepTextLabel, ui.progressIndicator, ui.containerView, ui.stepNumberImageView});
}

TVKDeviceTestPageStepController::~TVKDeviceTestPageStepController() {
    // The indicators' animations end before their widgets go (an indicator destroyed while it
    // animates is called back from its animation's destructor).
    if (scanProgressIndicator_)
        scanProgressIndicator_->setState(0);
    if (progressIndicator())
        progressIndicator()->setState(0);
    // model_ is a member and is destroyed after this body has run, so a signal it sends while it
    // is torn down could otherwise still reach showModel.
    model_.disconnect(this);
}

void TVKDeviceTestPageStepController::awakeFromNib() {
    TVKConfigurationStepController::awakeFromNib();
    stepHeight_ = contentView() ? contentView()->height() : 0.0;
    warningIconView_->hide();
    // No paper may be known yet; this draws the page at the fallback size, so the preview has an
    // image before setAvailablePapers is called.
    updateTestPageSizeAndPreview();
}

double TVKDeviceTestPageStepController::entireContentHeight() const {
    // The interface file's height, or more where the content needs more (a longer text, a
    // narrower screen).
    return std::max(stepHeight_ > 0.1 ? stepHeight_ : FallbackContentHeight, heightToShowContent());
}

QPixmap TVKDeviceTestPageStepController::selectedStepNumberImage() const {
    return stepNumberImageNamed(QStringLiteral("Number_2"));
}

QPixmap TVKDeviceTestPageStepController::unselectedStepNumberImage() const {
    return stepNumberImageNamed(QStringLiteral("Number_2_Grey"));
}

// The lists are compared by pointer, so equal papers in new objects count as a change, and an
// empty list goes to the chooser each time. When the chooser finds no paper, preferredPaper_
// becomes null, while the label and the drawn page stay as they were.
void TVKDeviceTestPageStepController::setAvailablePapers(const QList<std::shared_ptr<TVKPaper>> &papers) {
    if (papers == availablePapers_ && !papers.isEmpty())
        return;
    availablePapers_ = papers;
    preferredPaper_ = TVKPaperChooser::paperFromSupportedPapers(availablePapers_, QLocale());
    if (!preferredPaper_)
        return;
    printTestPageExplanationLabel_->setText(
        TVKDeviceTestPageStepModel::printExplanation(preferredPaper_->localizedName()));
    updateTestPageSizeAndPreview();
}

// Draws the whole sheet at one pixel per paper unit: white, with the test page set in by the left
// and top margins. The fallback of 612 by 792 with margins of 18 leaves a page of 576 by 756.
// Sizes are cut to whole pixels, so 595.3 becomes 595. Only printImage_ changes; the preview label
// takes it at the next showPreview.
void TVKDeviceTestPageStepController::updateTestPageSizeAndPreview() {
    const double w = preferredPaper_ ? preferredPaper_->size().width : 612.0;
    const double h = preferredPaper_ ? preferredPaper_->size().height : 792.0;
    const TVKPaperMargins m = preferredPaper_ ? preferredPaper_->margins() : TVKPaperMargins{18, 18, 18, 18};
    TVKTestPageView page(QSizeF(w - m.left - m.right, h - m.top - m.bottom));
    page.setLabelText(testPageTitle_);
    QImage image(int(w), int(h), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(QPointF(m.left, m.top), page.renderedImage());
    // Ended before the assignment: a QImage that is still being painted on is copied deeply
    // instead of sharing its data.
    painter.end();
    printImage_ = image;
}

void TVKDeviceTestPageStepController::showPreview() {
    // The image is fitted into the label without distortion: 612 by 792 in a label of 396 by 396
    // becomes 306 by 396. Without an image the label is cleared.
    const QImage &image =
        selectTabControl_->currentIndex() == TVKDeviceTestPageStepModel::ScanTab ? scanImage_ : printImage_;
    previewImageView_->setPixmap(
        image.isNull() ? QPixmap()
                       : QPixmap::fromImage(image.scaled(previewImageView_->size(), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)));
}

void TVKDeviceTestPageStepController::setScanImage(const QImage &image) {
    // On the print tab the image is only stored; selectControlTab shows it when the scan tab is
    // chosen.
    scanImage_ = image;
    if (selectTabControl_->currentIndex() == TVKDeviceTestPageStepModel::ScanTab)
        showPreview();
}

void TVKDeviceTestPageStepController::stepContentWillExpand(bool animated) {
    TVKConfigurationStepController::stepContentWillExpand(animated);
    hideInfoPane();
    selectTabControl_->setVisible(model_.segmentsVisible());
    // With its signals blocked the tab bar does not run selectControlTab, so the page is switched
    // by hand below, and the preview and pane are brought up to date once.
    const QSignalBlocker blocker(selectTabControl_);
    selectTabControl_->setCurrentIndex(model_.initialTab());
    controlsTabView_->setCurrentIndex(model_.initialTab());
    showPreview();
    showModel();
    // Set without comparing, unlike in showModel: a collapse puts the header to 0 but leaves
    // modelHeaderState_ as it was. Had that been 2, showModel would see 2 against 2 and leave the
    // header at 0.
    modelHeaderState_ = model_.headerProgressState();
    setProgressState(modelHeaderState_, true);
    placeContent();
}

void TVKDeviceTestPageStepController::stepContentDidExpand(bool animated) {
    TVKConfigurationStepController::stepContentDidExpand(animated);
    // The keyboard starts on the step's first test, not on whatever the opening left it on.
    QPushButton *first = model_.initialTab() == TVKDeviceTestPageStepModel::PrintTab ? printTestPageButton_
                                                                                     : scanTestPageButton_;
    // A hidden or disabled button cannot take the focus; the tab bar is the fallback, if it is
    // shown.
    if (first->isVisible() && first->isEnabled())
        first->setFocus(Qt::OtherFocusReason);
    else if (selectTabControl_->isVisible())
        selectTabControl_->setFocus(Qt::OtherFocusReason);
}

void TVKDeviceTestPageStepController::stepContentWillCollapse(bool animated) {
    TVKConfigurationStepController::stepContentWillCollapse(animated);
    prepareForDisappearance();
}

void TVKDeviceTestPageStepController::stepContentDidCollapse(bool animated) {
    TVKConfigurationStepController::stepContentDidCollapse(animated);
    model_.scanRun().close();
    setProgressState(0, false);
}

void TVKDeviceTestPageStepController::resetProgressState() {
    model_.resetProgressState();
    // scanImageKey_ is left alone: if the run still holds a preview, showModel notices the cleared
    // image by its null test and puts the preview back.
    setScanImage(QImage());
}

void TVKDeviceTestPageStepController::prepareForDisappearance() {
    if (moreInfoPopover_)
        moreInfoPopover_->close();
    model_.stopScanning();
}

void TVKDeviceTestPageStepController::stopAllActivities() {
    model_.stopScanning();
    // The screen is left: a page still followed is no longer (until the step has its queue
    // again).
    model_.stopPrintFollow();
    showModel();
}

void TVKDeviceTestPageStepController::selectControlTab(int index) {
    // Switched first, because showModel reads the shown tab from this widget.
    controlsTabView_->setCurrentIndex(index);
    showPreview();
    showModel();
}

void TVKDeviceTestPageStepController::printTestPage() {
    model_.printTestPage(preferredPaper_, testPageTitle_);
}

void TVKDeviceTestPageStepController::scanTestPage() {
    model_.scanTestPage();
}

void TVKDeviceTestPageStepController::setScanner(const std::optional<ScannerDevice> &scanner) {
    model_.scanRun().setScanner(scanner);
}

void TVKDeviceTestPageStepController::showModel() {
    const TVKScanTestRun &run = model_.scanRun();
    // A new preview, or one shown again after the view was cleared.
    if (run.previewImage().cacheKey() != scanImageKey_ || run.previewImage().isNull() != scanImage_.isNull()) {
        // The key is that of the run's image, as scanImage_ holds the one TVKScanPreviewImage
        // makes from it. A null QImage has key 0, which equals the initial scanImageKey_, so
        // nothing happens before the first preview.
        scanImageKey_ = run.previewImage().cacheKey();
        setScanImage(TVKScanPreviewImage(run.previewImage()));
    }
    printTestPageButton_->setEnabled(model_.isPrintButtonEnabled());
    scanTestPageButton_->setEnabled(run.isScanEnabled());
    // The header follows when a test's end changes what the model says of it (a fold resets it
    // to 0 without forgetting; the next opening shows it again).
    if (const unsigned state = model_.headerProgressState(); state != modelHeaderState_) {
        modelHeaderState_ = state;
        setProgressState(state, true);
    }
    const TVKDeviceTestPageStepModel::PrintPane pane = model_.paneFor(shownTab());
    switch (pane.kind) {
    case TVKDeviceTestPageStepModel::PrintPane::None:
        hideInfoPane();
        break;
    case TVKDeviceTestPageStepModel::PrintPane::Progress:
        displayProgressMessage(pane.text);
        break;
    case TVKDeviceTestPageStepModel::PrintPane::Status:
        // Clears what a warning may have left (icon, info button, details, popover) before the
        // plain text is shown again.
        hideInfoPane();
        progressTextView_->setString(pane.text);
        progressTextView_->show();
        break;
    case TVKDeviceTestPageStepModel::PrintPane::Warning:
        displayInfoMessage(pane.info);
        break;
    }
    // Runs after the pane is set, because it looks at whether the text is shown. After a Status
    // pane it also turns the spinner back on where the model asks for it, since hideInfoPane has
    // stopped it.
    updateSpinner();
}

TVKDeviceTestPageStepModel::Tab TVKDeviceTestPageStepController::shownTab() const {
    return controlsTabView_->currentIndex() == TVKDeviceTestPageStepModel::ScanTab
               ? TVKDeviceTestPageStepModel::ScanTab
               : TVKDeviceTestPageStepModel::PrintTab;
}

void TVKDeviceTestPageStepController::displayProgressMessage(const QString &text) {
    progressTextView_->setString(text);
    progressTextView_->show();
    moreInfo_.reset();
    infoButton_->hide();
    warningIconView_->hide();
}

void TVKDeviceTestPageStepController::displayInfoMessage(const TVKDeviceTestPageStepModel::MoreInfo &info) {
    moreInfo_ = info;
    infoButton_->show();
    progressTextView_->setString(info.title);
    progressTextView_->show();
    warningIconView_->show();
}

void TVKDeviceTestPageStepController::hideInfoPane() {
    progressTextView_->hide();
    infoButton_->hide();
    // A popover left open would show the details of a message that is gone.
    if (moreInfoPopover_)
        moreInfoPopover_->close();
    moreInfo_.reset();
    warningIconView_->hide();
    scanProgressIndicator_->setState(0);
    scanProgressIndicator_->hide();
}

void TVKDeviceTestPageStepController::updateSpinner() {
    // isVisibleTo stops at the content view and isHidden looks only at the spinner's own flag, so
    // neither depends on whether the window is shown. When the spinner already matches, nothing is
    // set, and a running animation is not touched at each change of the model.
    const bool spinning = progressTextView_->isVisibleTo(contentView()) && model_.isPaneSpinning(shownTab());
    if (spinning == !scanProgressIndicator_->isHidden())
        return;
    scanProgressIndicator_->setVisible(spinning);
    scanProgressIndicator_->setState(spinning ? 1 : 0);
}

void TVKDeviceTestPageStepController::moreInfoButtonPressed() {
    // Works as a switch: a press while the popover is open closes it. The QPointer becomes null
    // once the popover is destroyed, so a later press can open a new one.
    if (moreInfoPopover_) {
        moreInfoPopover_->close();
        return;
    }
    if (!moreInfo_)
        return;
    moreInfoPopover_ =
        TVKMoreInfoPopover::show(contentView(), infoButton_, moreInfo_->title, moreInfo_->description);
}

} // namespace pravon
