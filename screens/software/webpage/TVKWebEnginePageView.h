// The web page view of the web page module: ITVKWebPageView over the web engine's view, and the
// module's principal object, the maker of such views. This module alone links the web engine;
// the program opens it on first use (TVKWebPageViewLoader).
//
// Main thread only. The view owns its engine view and page; the maker owns nothing.
#pragma once

#include "screens/software/webpage/ITVKWebPageView.h"

#include <QObject>
#include <QPointer>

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
    void linkActivated(const QUrl &url);

    std::function<void(const QUrl &)> linkActivated_;
    QPointer<QWebEngineView> engineView_;
    bool stopped_ = false;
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
