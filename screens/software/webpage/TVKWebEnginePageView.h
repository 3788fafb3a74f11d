// The web page view of the web page module: ITVKWebPageView over the web engine's view, and the
// module's principal object, the maker of such views. This module alone links the web engine;
// the program opens it on first use (TVKWebPageViewLoader).
//
// The page reaches the local files in the folder of the page it loaded and nothing else (no other
// local file, no network), opens no window and hands a link to the link handler only right after
// the user's click or key press in it.
//
// Main thread only. The view owns its engine view and page; the maker owns nothing.
#pragma once

#include "screens/software/webpage/ITVKWebPageView.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QWebEngineView;

namespace pravon {

class TVKWebEnginePageView : public ITVKWebPageView {
public:
    TVKWebEnginePageView(std::function<void(const QUrl &)> linkActivated, QWidget *parent);
    ~TVKWebEnginePageView() override;

    void load(const QUrl &pageURL, std::function<void(bool ok)> finished) override;
    QUrl url() const override;
    void runScript(const QString &script, std::function<void(const QVariant &)> done) override;
    void readDocumentSize(std::function<void(const QSize &)> done) override;
    void stop() override;

private:
    class UserActivation;

    void linkActivated(const QUrl &url);

    std::function<void(const QUrl &)> linkActivated_;
    QPointer<QWebEngineView> engineView_;
    UserActivation *userActivation_ = nullptr; // owned by the engine view
    bool stopped_ = false;
    // True until stop(): the page's handlers, which may run while the page is destroyed after
    // this view's destructor, look at it and never at the view itself once it is false.
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TVKWebEnginePageViewMaker : public QObject, public ITVKWebPageViewMaker {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ITVKWebPageViewMaker_iid)
    Q_INTERFACES(pravon::ITVKWebPageViewMaker)
public:
    ITVKWebPageView *makeWebPageView(std::function<void(const QUrl &)> linkActivated,
                                     QWidget *parent) override;
};

} // namespace pravon
