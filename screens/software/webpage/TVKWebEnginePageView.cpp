#include "screens/software/webpage/TVKWebEnginePageView.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace pravon {

namespace {

// The page of a view: the local page it was told to load is its only content; every navigation
// the page starts (a link, a form, a script) is refused in place, and a clicked link goes to the
// link handler.
class LocalOnlyPage : public QWebEnginePage {
public:
    LocalOnlyPage(std::function<void(const QUrl &)> linkActivated, QObject *parent)
        : QWebEnginePage(parent), linkActivated_(std::move(linkActivated)) {}

    void allow(const QUrl &url) { allowedURL_ = url.adjusted(QUrl::RemoveFragment); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked) {
            linkActivated_(url);
            return false;
        }
        // The load of the page itself (and its reload); nothing else.
        return isMainFrame && type != NavigationTypeFormSubmitted && !allowedURL_.isEmpty() &&
               url.adjusted(QUrl::RemoveFragment) == allowedURL_;
    }
    // A link that asks for a new window: its address goes to the handler, no window opens.
    QWebEnginePage *createWindow(WebWindowType) override { return new LinkCatcher(linkActivated_, this); }

private:
    class LinkCatcher : public QWebEnginePage {
    public:
        LinkCatcher(std::function<void(const QUrl &)> linkActivated, QObject *parent)
            : QWebEnginePage(parent), linkActivated_(std::move(linkActivated)) {}

    protected:
        bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
            linkActivated_(url);
            deleteLater();
            return false;
        }

    private:
        std::function<void(const QUrl &)> linkActivated_;
    };

    const std::function<void(const QUrl &)> linkActivated_;
    QUrl allowedURL_;
};

} // namespace

TVKWebEnginePageView::TVKWebEnginePageView(std::function<void(const QUrl &)> linkActivated, QWidget *parent)
    : ITVKWebPageView(parent), linkActivated_(std::move(linkActivated)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *engineView = new QWebEngineView(this);
    engineView_ = engineView;
    const QPointer<TVKWebEnginePageView> self(this);
    auto *page = new LocalOnlyPage(
        [self](const QUrl &url) {
            if (self)
                self->linkActivated(url);
        },
        engineView);
    page->setBackgroundColor(Qt::transparent);
    engineView->setPage(page);
    engineView->setAcceptDrops(false);
    engineView->setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setFocusProxy(engineView);
    layout->addWidget(engineView);
}

TVKWebEnginePageView::~TVKWebEnginePageView() {
    stop();
}

void TVKWebEnginePageView::load(const QUrl &pageURL, std::function<void(bool ok)> finished) {
    if (stopped_ || !engineView_)
        return;
    static_cast<LocalOnlyPage *>(engineView_->page())->allow(pageURL);
    const QPointer<TVKWebEnginePageView> self(this);
    auto once = std::make_shared<std::function<void(bool)>>(std::move(finished));
    QObject::connect(engineView_, &QWebEngineView::loadFinished, this, [self, once](bool ok) {
        if (!self || self->stopped_ || !*once)
            return;
        const std::function<void(bool)> handler = std::move(*once);
        *once = nullptr;
        handler(ok);
    });
    engineView_->load(pageURL);
}

QUrl TVKWebEnginePageView::url() const {
    return engineView_ ? engineView_->url() : QUrl();
}

void TVKWebEnginePageView::runScript(const QString &script, std::function<void(const QVariant &)> done) {
    if (stopped_ || !engineView_)
        return;
    const QPointer<TVKWebEnginePageView> self(this);
    engineView_->page()->runJavaScript(script, [self, done = std::move(done)](const QVariant &result) {
        if (self && !self->stopped_ && done)
            done(result);
    });
}

void TVKWebEnginePageView::readDocumentSize(std::function<void(const QSize &)> done) {
    runScript(QStringLiteral("[document.documentElement.scrollWidth, document.documentElement.scrollHeight]"),
              [done = std::move(done)](const QVariant &result) {
                  const QVariantList size = result.toList();
                  bool wide = false, high = false;
                  const int width = size.size() == 2 ? size.at(0).toInt(&wide) : 0;
                  const int height = size.size() == 2 ? size.at(1).toInt(&high) : 0;
                  done(wide && high ? QSize(width, height) : QSize());
              });
}

void TVKWebEnginePageView::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    linkActivated_ = nullptr;
    if (engineView_) {
        QObject::disconnect(engineView_, nullptr, this, nullptr);
        engineView_->stop();
    }
}

void TVKWebEnginePageView::linkActivated(const QUrl &url) {
    if (!stopped_ && linkActivated_)
        linkActivated_(url);
}

ITVKWebPageView *TVKWebEnginePageViewMaker::makeWebPageView(std::function<void(const QUrl &)> linkActivated,
                                                            QWidget *parent) {
    return new TVKWebEnginePageView(std::move(linkActivated), parent);
}

} // namespace pravon
