/*
 * Builds one row of the reminders list and follows its web page as it loads. The first call of
 * view() loads the form; awakeFromNib then fills it, starts the page if the item has one, and
 * measures the texts, which gives the row its first real height. The page comes in steps:
 * addWebView starts the load, pageDidFinishLoad asks for the document's size, and applyPageMetrics
 * zooms the page, recomputes the height and tells the delegate. The two callbacks test webView_,
 * which close() clears, so a closed row ignores late answers. Links of the page and of the link
 * field both go through openExternally.
 */
#include "screens/software/TVKReminderItemController.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "screens/software/TVKReminderItemControllerDelegate.h"
#include "screens/software/model/TVKReminderRowModel.h"
#include "websetup/applinks/TVKStoreAppSearchOperation.h"

#include "ui_ReminderItemView.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace pravon {

TVKReminderItemController::TVKReminderItemController(TVKReminderItemRef reminderItem, QUrl homePageURL,
                                                     unsigned totalItemsCount, bool hasReminderStore,
                                                     TVKWebPageViewLoader::Source webPageViews,
                                                     URLOpenFunction openURL, QObject *parent)
    : QObject(parent), reminderItem_(std::move(reminderItem)), homePageURL_(std::move(homePageURL)),
      totalItemsCount_(totalItemsCount), hasReminderStore_(hasReminderStore),
      webPageViewSource_(std::move(webPageViews)), urlOpener_(std::move(openURL)),
      contentHeight_(TVKReminderRowModel::BaseContentHeight) {}

// The view is deleted here only while it has no parent; otherwise the parent deletes it. Since
// view_ is a QPointer, a view already destroyed with its parent reads as null and is not deleted
// twice.
TVKReminderItemController::~TVKReminderItemController() {
    close();
    if (view_ && !view_->parent())
        delete view_.data();
}

QWidget *TVKReminderItemController::view() {
    if (view_)
        return view_;
    auto *view = new QWidget;
    Ui::ReminderItemView ui;
    ui.setupUi(view);
    // view_ and the outlets are set before awakeFromNib, which fills the outlets and, through
    // addWebView, passes view_ on as the page view's parent.
    view_ = view;
    imageView_ = ui.imageView;
    nameText_ = ui.nameText;
    descriptionText_ = ui.descriptionText;
    linkField_ = ui.linkField;
    reminderTimePopup_ = ui.reminderTimePopup;
    awakeFromNib();
    return view;
}

void TVKReminderItemController::awakeFromNib() {
    auto &fonts = TVKFontsCollection::sharedCollection();
    const TVKReminderItem &item = *reminderItem_;
    imageView_->setPixmap(QPixmap::fromImage(item.applicationIcon()));
    nameText_->setFont(fonts.descriptionBoldFont());
    nameText_->setText(item.applicationName());
    descriptionText_->setFont(fonts.descriptionRegularFont());
    descriptionText_->setText(item.applicationDescription());
    // Must be read before layoutTexts, whose setFixedHeight replaces the label's minimum; read
    // later, it would give the measured height instead of the form's.
    minDescriptionHeight_ = descriptionText_->minimumHeight();

    const bool showsLink = TVKReminderRowModel::showsLink(hasReminderStore_, homePageURL_);
    const QString linkText = TVKReminderRowModel::linkText(item);
    if (showsLink) {
        const QColor color = TVKControlColorsCollection::sharedCollection().linkTextColor();
        linkField_->setFont(fonts.contolTitleFont());
        // One arg call fills all three places in a single pass. With chained calls, an encoded
        // address containing "%2F" would have its "%2" taken for the colour's place.
        linkField_->setText(
            QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\"><u>%3</u></a>")
                .arg(homePageURL_.toString(QUrl::FullyEncoded).toHtmlEscaped(), color.name(),
                     linkText.toHtmlEscaped()));
        linkField_->setAccessibleName(linkText);
        linkField_->setFocusPolicy(Qt::StrongFocus);
        connect(linkField_, &QLabel::linkActivated, this,
                [this](const QString &) { openExternally(homePageURL_); });
    } else {
        linkField_->hide();
    }

    // The page: the item's local file only, shown once it has loaded.
    if (const QString page = item.presentationPath(); !page.isEmpty())
        addWebView(page);

    if (hasReminderStore_) {
        reminderTimePopup_->clear();
        reminderTimePopup_->addItems(TVKReminderRowModel::timeChoiceTitles());
        // Named for what it chooses: the application's name alone is the page's name.
        reminderTimePopup_->setAccessibleName(
            localized(QStringLiteral("Reminder time for %@"), item.applicationName()));
    } else {
        // Without a store the popup stays hidden, and layoutTexts, reminderTimeout and
        // remindersAllowed all go by that hidden flag.
        reminderTimePopup_->clear();
        reminderTimePopup_->addItem(linkText);
        reminderTimePopup_->hide();
    }
    // Comes last because the measurement needs the final fonts and texts, and has to know whether
    // the popup or the link was hidden above.
    layoutTexts();
}

void TVKReminderItemController::layoutTexts() {
    // Measured for the width the row will have: the page's width less the icon, the margins and
    // the time choice, or without a store the link in its place and a further inset.
    const double rowWidth =
        totalItemsCount_ > 1 ? TVKReminderRowModel::RowPageWidth : TVKReminderRowModel::SingleRowPageWidth;
    double available = rowWidth - imageView_->maximumWidth() - 3 * 12.0;
    // isHidden reports an explicit hide(), whereas isVisible would be false for every control
    // here, as the new view has not been shown yet.
    if (!reminderTimePopup_->isHidden())
        available -=
            std::max(reminderTimePopup_->minimumWidth(), reminderTimePopup_->sizeHint().width()) + 12.0;
    else if (!linkField_->isHidden())
        available -= linkField_->sizeHint().width() + 12.0 + TVKReminderRowModel::LinkDescriptionInset;
    else
        available -= TVKReminderRowModel::LinkDescriptionInset;
    // The fraction is cut off and the width never falls below 40: 310.7 gives 310, while -15 gives
    // 40. This keeps the wrapping rectangle usable when the controls take up nearly the whole row.
    const int width = std::max(40, int(available));
    const auto needed = [width](const QLabel *label) {
        return double(QFontMetrics(label->font())
                          .boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, label->text())
                          .height());
    };
    const TVKReminderRowModel::TextHeights heights = TVKReminderRowModel::textHeights(
        needed(descriptionText_), minDescriptionHeight_, needed(nameText_), nameText_->minimumHeight());
    // Kept for applyPageMetrics, which works out the height again once the page's size is known.
    descriptionHeight_ = heights.descriptionHeight;
    descriptionText_->setFixedHeight(int(heights.descriptionHeight));
    nameText_->setMinimumHeight(int(heights.titleHeight));
    contentHeight_ = heights.contentHeight;
}

void TVKReminderItemController::addWebView(const QString &page) {
    const Result<ITVKWebPageViewMaker *> maker =
        webPageViewSource_
            ? webPageViewSource_()
            : Result<ITVKWebPageViewMaker *>(Error::make(TVKWebPageViewLoader::ErrorDomain,
                                                         TVKWebPageViewLoader::ModuleNotFound,
                                                         QStringLiteral("no source of web page views")));
    // Returning here leaves webView_ null, and the row keeps the height measured from its texts.
    if (!maker) {
        TVKLog(LogLevel::Warning, "[TVKReminderItemController] - The page of %@ is not shown: %@",
               reminderItem_->applicationName(), maker.error().localizedDescription());
        return;
    }
    // The callbacks can run after the row is gone, so they hold a guarded pointer rather than
    // this.
    const QPointer<TVKReminderItemController> self(this);
    ITVKWebPageView *webView = maker.value()->makeWebPageView(
        [self](const QUrl &url) {
            if (self)
                self->openExternally(url);
        },
        view_);
    webView_ = webView;
    webView->setAccessibleName(reminderItem_->applicationName());
    // Stays hidden until applyPageMetrics shows it, so a page that fails to load or gives no valid
    // size never appears.
    webView->hide();
    view_->findChild<QWidget *>(QStringLiteral("pageContainer"))->layout()->addWidget(webView);
    webView->load(QUrl::fromLocalFile(page), [self](bool ok) {
        if (self)
            self->pageDidFinishLoad(ok);
    });
}

void TVKReminderItemController::pageDidFinishLoad(bool ok) {
    // Skips an answer that comes after close() and any further load once the metrics have been
    // applied.
    if (!webView_ || pageLoaded_)
        return;
    if (!ok) {
        TVKLog(LogLevel::Warning, "[TVKReminderItemController] - The page of %@ did not load",
               reminderItem_->applicationName());
        return;
    }
    const QPointer<TVKReminderItemController> self(this);
    webView_->readDocumentSize([self](const QSize &size) {
        // The size arrives through a callback, so the row may have been deleted or closed since
        // the request; both are tested again.
        if (!self || !self->webView_ || !size.isValid())
            return;
        self->applyPageMetrics(size.width(), size.height());
    });
}

void TVKReminderItemController::applyPageMetrics(double documentWidth, double documentHeight) {
    pageLoaded_ = true;
    pageDocumentSize_ = QSizeF(documentWidth, documentHeight);
    webView_->show();
    pageZoom_ = TVKReminderRowModel::zoomFactor(int(totalItemsCount_), documentWidth);
    // The new height has to be stored before the delegate is called, because the delegate reads
    // contentHeight() to resize the row.
    contentHeight_ = TVKReminderRowModel::contentHeightWithPage(descriptionHeight_, minDescriptionHeight_,
                                                                pageZoom_, documentHeight);
    webView_->runScript(TVKReminderRowModel::zoomScript(pageZoom_), {});
    if (delegate_)
        delegate_->reminderItemControllerDidChangeContentHeight(*this);
    emit pageLoaded();
}

void TVKReminderItemController::setHasGrayBackground(bool gray) {
    hasGrayBackground_ = gray;
    view();
    view_->setAutoFillBackground(gray);
    if (gray) {
        // The colour is taken from AlternateBase, which is left unchanged, so repeated calls give
        // the same result. Passing false only stops the fill.
        QPalette palette = view_->palette();
        // Every second row is set off the way item views set off alternate rows.
        palette.setColor(QPalette::Window, palette.color(QPalette::AlternateBase));
        view_->setPalette(palette);
    }
}

qint64 TVKReminderItemController::reminderTimeout() const {
    // Before the view is loaded there is no popup and so no choice; unlike the setters, this does
    // not load the view.
    if (!reminderTimePopup_ || !hasReminderStore_)
        return 0;
    return TVKReminderRowModel::reminderTimeout(
        !reminderTimePopup_->isHidden(), reminderTimePopup_->isEnabled(), reminderTimePopup_->currentIndex());
}

void TVKReminderItemController::setReminderTimeout(qint64 timeout) {
    view();
    const std::optional<int> index = TVKReminderRowModel::indexForTimeout(timeout);
    if (index && hasReminderStore_)
        reminderTimePopup_->setCurrentIndex(*index);
}

bool TVKReminderItemController::remindersAllowed() const {
    // Tests the hidden flag, not actual visibility, so the answer is already right before the row
    // is on screen.
    return reminderTimePopup_ && !reminderTimePopup_->isHidden() && reminderTimePopup_->isEnabled();
}

bool TVKReminderItemController::isEnabled() const {
    return reminderTimePopup_ && reminderTimePopup_->isEnabled();
}

void TVKReminderItemController::setEnabled(bool enabled) {
    view();
    reminderTimePopup_->setEnabled(enabled);
}

void TVKReminderItemController::close() {
    if (!webView_)
        return;
    ITVKWebPageView *webView = webView_;
    // Cleared before stop(), so that a load callback set off by stopping finds no web view and
    // does nothing. It also makes a second close() harmless.
    webView_ = nullptr;
    webView->stop();
    webView->hide();
    // Deletion waits for the event loop, as close() may be reached from within one of the web
    // view's own callbacks.
    webView->deleteLater();
}

void TVKReminderItemController::openExternally(const QUrl &url) {
    const QString name = reminderItem_->applicationName();
    // Only web pages go to the browser: the desktop's opener would hand any other scheme (a local
    // file, a custom handler) to whatever program claims it.
    if (!TVKStoreAppSearchOperation::isAcceptableStoreURL(url)) {
        TVKLog(LogLevel::Warning, "[TVKReminderItemController] - Not opening %@ of %@: not a web link",
               url.toString(), name);
        return;
    }
    // Holds copies of the name and address and not the row itself, so the opener can report a
    // failure even after the row is deleted.
    auto failed = [name, url](const QString &reason) {
        TVKLog(LogLevel::Warning, "[TVKReminderItemController] - Cannot open %@ of %@: %@", url.toString(),
               name, reason);
    };
    if (urlOpener_)
        urlOpener_(url, failed);
    else
        failed(QStringLiteral("nothing opens links here"));
}

} // namespace pravon
