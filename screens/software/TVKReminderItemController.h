// One row of the reminders screen (ReminderItemView.ui): the item's icon, name and description,
// the time choice (with a task store) or the link to the application's home or store page
// (without one), and the item's presentation page in a web page view, zoomed to the row's width
// once it has loaded; the row then asks for the page's height (contentHeight) through its
// delegate.
//
// The web page view comes from the web page module, opened when the first row with a page is
// made (TVKWebPageViewLoader); when it cannot be opened the row shows no page, as a row without
// one, and the log says why. The view loads the item's local page only: any other navigation is
// refused, and a link the page opens (in place or in a new window) goes to the user's browser
// through the URL opener when it is a web link (http or https); others are dropped. The page
// accepts no drops.
//
// Main thread only. Owns its view until the screen's document view takes it, and its web page.
#pragma once

#include "platform/desktop/DesktopURLOpener.h"
#include "screens/software/TVKWebPageViewLoader.h"
#include "screens/software/webpage/ITVKWebPageView.h"
#include "software/reminders/TVKReminderItem.h"

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace pravon {

class TVKReminderItemControllerDelegate;

class TVKReminderItemController : public QObject {
    Q_OBJECT
public:
    // `hasReminderStore`: whether the user has a task store (the time choice, else the link).
    // `webPageViews` makes the view of the item's page (the screen context's); without it the row
    // shows no page. `openURL` opens the links of the page and the link field (the screen
    // context's); without it they open nothing.
    TVKReminderItemController(TVKReminderItemRef reminderItem, QUrl homePageURL, unsigned totalItemsCount,
                              bool hasReminderStore, TVKWebPageViewLoader::Source webPageViews,
                              URLOpenFunction openURL = {}, QObject *parent = nullptr);
    ~TVKReminderItemController() override;

    // The row's view, loaded on first use.
    QWidget *view();

    const TVKReminderItemRef &reminderItem() const { return reminderItem_; }
    const QUrl &homePageURL() const { return homePageURL_; }
    unsigned totalItemsCount() const { return totalItemsCount_; }
    double contentHeight() const { return contentHeight_; }
    void setContentHeight(double height) { contentHeight_ = height; }
    double minDescriptionHeight() const { return minDescriptionHeight_; }
    bool hasGrayBackground() const { return hasGrayBackground_; }
    void setHasGrayBackground(bool gray);
    TVKReminderItemControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKReminderItemControllerDelegate *delegate) { delegate_ = delegate; }

    // The chosen time-out code; 0 while the choice is hidden or disabled.
    qint64 reminderTimeout() const;
    // Selects the entry of a code 1 to 4; other codes are ignored.
    void setReminderTimeout(qint64 timeout);
    // The choice is visible and enabled.
    bool remindersAllowed() const;
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // The zoom applied to the page (0 until it has loaded) and the page's own size then.
    double pageZoom() const { return pageZoom_; }
    QSizeF pageDocumentSize() const { return pageDocumentSize_; }
    bool isPageLoaded() const { return pageLoaded_; }
    // Closes the web view: it loads and runs nothing more.
    void close();

    // Outlets.
    QLabel *imageView() const { return imageView_; }
    QLabel *nameText() const { return nameText_; }
    QLabel *descriptionText() const { return descriptionText_; }
    QComboBox *reminderTimePopup() const { return reminderTimePopup_; }
    ITVKWebPageView *webView() const { return webView_; }
    QLabel *linkField() const { return linkField_; }

    // Opens a web link the row hands to the browser (a link of the page or the link field).
    void openExternally(const QUrl &url);

signals:
    void pageLoaded();

private:
    void awakeFromNib();
    void layoutTexts();
    void addWebView(const QString &page);
    void pageDidFinishLoad(bool ok);
    void applyPageMetrics(double documentWidth, double documentHeight);

    const TVKReminderItemRef reminderItem_;
    const QUrl homePageURL_;
    const unsigned totalItemsCount_;
    const bool hasReminderStore_;
    const TVKWebPageViewLoader::Source webPageViewSource_;
    const URLOpenFunction urlOpener_;
    double contentHeight_ = 84.0;
    double minDescriptionHeight_ = 0.0;
    double descriptionHeight_ = 0.0;
    bool hasGrayBackground_ = false;
    TVKReminderItemControllerDelegate *delegate_ = nullptr;
    double pageZoom_ = 0.0;
    QSizeF pageDocumentSize_;
    bool pageLoaded_ = false;

    QPointer<QWidget> view_;
    QPointer<QLabel> imageView_, nameText_, descriptionText_, linkField_;
    QPointer<QComboBox> reminderTimePopup_;
    QPointer<ITVKWebPageView> webView_;
};

} // namespace pravon
