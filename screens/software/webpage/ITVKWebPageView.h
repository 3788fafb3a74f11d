// The view of one local web page, and the maker of such views that the web page module (a
// library of its own, opened on first use: it brings the web engine and some fifty libraries
// with it, none of which the first window needs) hands out. The program reaches the module only
// through these two interfaces; see TVKWebPageViewLoader.
//
// A view shows the one local file it is told to load and nothing else: the page loads and reads
// only the files in that file's folder (no other local file, nothing from the network), every
// navigation the page starts itself (a followed link, a form, a script moving the page) is
// refused, and the address of a link the user activates (in place or for a new window, by a
// click or a key) goes to the link handler the maker was given, which decides whether it is
// opened anywhere. A link a script follows or a window it opens on its own goes nowhere. The page accepts no drops
// and has no context menu. Its background is transparent.
//
// Main thread only. The view is a widget like any other: its parent owns it. Handlers are called
// on the main thread, never after the view is gone or stop() was called.
#pragma once

#include <QSize>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <QtPlugin>
#include <functional>

namespace pravon {

class ITVKWebPageView : public QWidget {
public:
    using QWidget::QWidget;
    ~ITVKWebPageView() override = default;

    // Loads the local file at `pageURL` (a file: URL); `finished` runs once, with whether it
    // loaded.
    virtual void load(const QUrl &pageURL, std::function<void(bool ok)> finished) = 0;
    // The address of the page shown (empty before load).
    virtual QUrl url() const = 0;
    // Runs a script in the page; `done` (may be empty) gets the value of its last expression,
    // converted as the engine does (numbers, strings, lists, maps).
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
    // The size of the page's document in CSS pixels (its root element's scroll size), given to
    // `done`; an invalid size when it cannot be read.
    virtual void readDocumentSize(std::function<void(const QSize &)> done) = 0;
    // Stops loading and running the page for good; no handler is called any more.
    virtual void stop() = 0;
};

class ITVKWebPageViewMaker {
public:
    virtual ~ITVKWebPageViewMaker() = default;
    // A new view, a child of `parent`, whose activated links go to `linkActivated`.
    virtual ITVKWebPageView *makeWebPageView(std::function<void(const QUrl &)> linkActivated,
                                             QWidget *parent) = 0;
};

} // namespace pravon

#define ITVKWebPageViewMaker_iid "com.qz.pravon.WebPageViewMaker/1"
Q_DECLARE_INTERFACE(pravon::ITVKWebPageViewMaker, ITVKWebPageViewMaker_iid)
