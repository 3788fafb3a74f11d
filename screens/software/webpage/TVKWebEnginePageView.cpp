#include "screens/software/webpage/TVKWebEnginePageView.h"

#include <QChildEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace pravon {

namespace {

// How long a click or a key press of the user lets the page hand one link to the link handler:
// as long as the engine's own user activation lasts.
constexpr qint64 UserActivationMs = 5000;

// Whether `path` lies in `folder` (both canonical; `folder` without a trailing separator).
bool isInside(const QString &path, const QString &folder) {
    return !path.isEmpty() && !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// Every request of the page (its own load, its images, styles, scripts, frames, a script's
// XMLHttpRequest or fetch): only local files in the folder of the page it was told to load and
// below it pass; another local file, the network and every other scheme are refused.
class FolderConfinement : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void confineTo(const QUrl &pageURL) {
        const QString folder = QFileInfo(pageURL.toLocalFile()).absolutePath();
        folder_ = pageURL.isLocalFile() ? QFileInfo(folder).canonicalFilePath() : QString();
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        const QUrl url = info.requestUrl();
        // Symbolic links and ".." are resolved first: a link in the folder to a file elsewhere
        // is a file elsewhere. A file that does not exist has no canonical path and is refused.
        const bool allowed =
            url.isLocalFile() && isInside(QFileInfo(url.toLocalFile()).canonicalFilePath(), folder_);
        if (!allowed)
            info.block(true);
    }

private:
    QString folder_;
};

// The page of a view: the local page it was told to load is its only content; every navigation
// the page starts (a link, a form, a script) is refused in place. A link goes to the link
// handler only when the user has just clicked or pressed a key in the page (`userActivated`
// says so, and uses the activation up): a script that follows a link or opens a window on its
// own sends the user's browser nowhere.
class LocalOnlyPage : public QWebEnginePage {
public:
    LocalOnlyPage(std::function<void(const QUrl &)> linkActivated, std::function<bool()> userActivated,
                  QObject *parent)
        : QWebEnginePage(parent), linkActivated_(std::move(linkActivated)),
          userActivated_(std::move(userActivated)), confinement_(new FolderConfinement(this)) {
        QWebEngineSettings *s = settings();
        // Local files may load each other (a page its images and styles); which ones, the
        // confinement decides: the engine itself would refuse a page even its own folder.
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        setUrlRequestInterceptor(confinement_);
    }

    void allow(const QUrl &url) {
        allowedURL_ = url.adjusted(QUrl::RemoveFragment);
        confinement_->confineTo(url);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked) {
            handOver(url);
            return false;
        }
        // The load of the page itself (and its reload); nothing else.
        return isMainFrame && type != NavigationTypeFormSubmitted && !allowedURL_.isEmpty() &&
               url.adjusted(QUrl::RemoveFragment) == allowedURL_;
    }
    // A link that asks for a new window (the engine asks only after a user's gesture, as scripts
    // may not open windows): its address goes to the handler, no window opens.
    QWebEnginePage *createWindow(WebWindowType) override {
        return new LinkCatcher([this](const QUrl &url) { handOver(url); }, this);
    }

private:
    class LinkCatcher : public QWebEnginePage {
    public:
        LinkCatcher(std::function<void(const QUrl &)> linkActivated, QObject *parent)
            : QWebEnginePage(parent), linkActivated_(std::move(linkActivated)) {}

    protected:
        bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
            if (linkActivated_)
                std::exchange(linkActivated_, nullptr)(url);
            deleteLater();
            return false;
        }

    private:
        std::function<void(const QUrl &)> linkActivated_;
    };

    void handOver(const QUrl &url) {
        if (userActivated_())
            linkActivated_(url);
    }

    const std::function<void(const QUrl &)> linkActivated_;
    const std::function<bool()> userActivated_;
    FolderConfinement *const confinement_;
    QUrl allowedURL_;
};

} // namespace

// Notes the user's clicks and key presses in the page (the engine view's widgets receive them);
// handed-over links need one that is recent enough.
class TVKWebEnginePageView::UserActivation : public QObject {
public:
    explicit UserActivation(QWidget *engineView) : QObject(engineView) {
        engineView->installEventFilter(this);
        for (QWidget *child : engineView->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    // Whether the user has just clicked or pressed a key in the page; a yes uses the activation
    // up, so one click hands over one link.
    bool consume() {
        const bool recent = last_.isValid() && last_.elapsed() < UserActivationMs;
        if (recent)
            last_.invalidate();
        return recent;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // The engine makes the widget that receives the input when the page is first shown.
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
            last_.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer last_;
};

TVKWebEnginePageView::TVKWebEnginePageView(std::function<void(const QUrl &)> linkActivated, QWidget *parent)
    : ITVKWebPageView(parent), linkActivated_(std::move(linkActivated)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *engineView = new QWebEngineView(this);
    engineView_ = engineView;
    userActivation_ = new UserActivation(engineView);
    // The page (a child of the engine view) goes after this view's own destructor has run, and
    // may answer pending scripts then: its handlers reach the view only while `alive_` says so.
    const std::shared_ptr<bool> alive = alive_;
    auto *page = new LocalOnlyPage(
        [this, alive](const QUrl &url) {
            if (*alive)
                this->linkActivated(url);
        },
        [this, alive] { return *alive && userActivation_ && userActivation_->consume(); }, engineView);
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
    const std::shared_ptr<bool> alive = alive_;
    auto once = std::make_shared<std::function<void(bool)>>(std::move(finished));
    QObject::connect(engineView_, &QWebEngineView::loadFinished, this, [alive, once](bool ok) {
        if (!*alive || !*once)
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
    const std::shared_ptr<bool> alive = alive_;
    engineView_->page()->runJavaScript(script, [alive, done = std::move(done)](const QVariant &result) {
        if (*alive && done)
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
    *alive_ = false;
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
