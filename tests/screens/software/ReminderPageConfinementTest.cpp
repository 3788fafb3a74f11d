// What a reminder row's presentation page reaches besides itself: it loads the files of its own
// folder (its images and styles) and nothing else, neither another local file (also through a
// link in its folder) nor anything from the network; its script reads no other local file; and
// only the user's own click hands a link to the browser (a script's window or followed link goes
// nowhere). A row closed while an answer of the page's script is pending ends cleanly.
#include "screens/software/TVKReminderItemController.h"
#include "tests/screens/software/ProgramWebPageViews.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"
#include "tests/websetup/applinks/ReminderItemFixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

namespace pravon {
namespace {

using test::programWebPageViews;
using test::ReminderItemFixture;
using test::waitFor;

class ReminderPageConfinement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(secrets.isValid());
        QFile secret(secretPath());
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("the user's secret");
        secret.close();
        server.route("/pixel.png", test::HTTPScriptedResponse::ok(png(), "image/png"));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        window.resize(820, 600);
        window.show();
    }

    static QByteArray png() {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    QString secretPath() const { return secrets.filePath(QStringLiteral("secret.txt")); }
    QString secretURL() const { return QUrl::fromLocalFile(secretPath()).toString(); }

    // An item whose page is `body`; `arrange` gets the page's folder before the row is made.
    TVKReminderItemRef item(const QByteArray &body,
                            const std::function<void(const QString &)> &arrange = {}) {
        TVKReminderItemRef made =
            items.item(QStringLiteral("Page"), {{TVKReminderItem::AppNameKey, QStringLiteral("Page")}}, body);
        if (arrange)
            arrange(QFileInfo(made->presentationPath()).absolutePath());
        return made;
    }
    // A shown row for the item, its page loaded.
    TVKReminderItemController *row(const TVKReminderItemRef &reminderItem) {
        auto *controller = new TVKReminderItemController(
            reminderItem, QUrl(), 1, true, &programWebPageViews,
            [this](const QUrl &url, std::function<void(const QString &)>) { opened << url; }, &window);
        controller->view()->setParent(&window);
        controller->view()->resize(800, 300);
        controller->view()->show();
        EXPECT_TRUE(waitFor([&] { return controller->isPageLoaded(); }, test::LongWaitLimitMs));
        return controller;
    }
    TVKReminderItemController *row(const QByteArray &body) { return row(item(body)); }
    QVariant evaluate(TVKReminderItemController *controller, const QString &script) {
        QVariant result;
        bool done = false;
        controller->webView()->runScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return result;
    }
    // Waits until the page's script has set `window.<name>`.
    bool pageSets(TVKReminderItemController *controller, const QString &name) {
        return waitFor(
            [&] {
                return evaluate(controller, QStringLiteral("window.%1 === undefined").arg(name)) == false;
            },
            test::LongWaitLimitMs);
    }
    // A click of the user's mouse in the page, as the engine's input widget receives it. The
    // widget is kept from taking the focus: the focus event the engine then sends to an object
    // of its own, of a type this program cannot see, trips the undefined-behaviour sanitizer in
    // the application-wide focus recorder of the control kit.
    static void click(TVKReminderItemController *controller, QPoint at) {
        QWidget *target = controller->webView();
        while (target->focusProxy())
            target = target->focusProxy();
        target->setFocusPolicy(Qt::NoFocus);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

    QTemporaryDir secrets;
    test::HTTPTestServer server;
    QWidget window;
    ReminderItemFixture items;
    QList<QUrl> opened;
};

TEST_F(ReminderPageConfinement, ThePageLoadsTheFilesOfItsFolderAndNothingElse) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(secrets.filePath(QStringLiteral("elsewhere.png"))));
    struct Case {
        const char *name;  // the resource's key in window.loads
        const char *state; // what the page saw
    };
    const Case cases[] = {
        {"own", "loaded"},        // an image beside the page
        {"below", "loaded"},      // an image in a folder of the page's folder
        {"style", "applied"},     // the page's style sheet
        {"elsewhere", "refused"}, // an image in another local folder
        {"linked", "refused"},    // a link in the page's folder to that image
        {"climbing", "refused"},  // "../" out of the page's folder
        {"network", "refused"},   // an image from the (loopback) network
    };
    const QString elsewhere =
        QUrl::fromLocalFile(secrets.filePath(QStringLiteral("elsewhere.png"))).toString();
    const QByteArray body =
        QStringLiteral(
            "<html><head><link rel='stylesheet' href='style.css'></head>"
            "<body style='margin:0'><div id='styled' style='width:383px;height:40px'>page</div><script>"
            "window.loads = {}; var pending = 0;"
            "function image(name, src) { pending++; var i = new Image();"
            "  i.onload = function () { window.loads[name] = i.naturalWidth > 0 ? 'loaded' : 'empty'; "
            "done(); };"
            "  i.onerror = function () { window.loads[name] = 'refused'; done(); }; i.src = src; }"
            "function done() { if (--pending === 0) window.settled = true; }"
            "image('own', 'own.png'); image('below', 'images/below.png'); image('elsewhere', '%1');"
            "image('linked', 'linked.png'); image('climbing', '../../%2');"
            "image('network', '%3');"
            "window.addEventListener('load', function () {"
            "  window.loads.style = getComputedStyle(document.getElementById('styled')).color === 'rgb(1, 2, "
            "3)'"
            "    ? 'applied' : 'not applied'; });"
            "</script></body></html>")
            .arg(elsewhere, QStringLiteral("elsewhere.png"),
                 server.url(QStringLiteral("/pixel.png")).toString())
            .toUtf8();
    const TVKReminderItemRef reminderItem = item(body, [&](const QString &folder) {
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/own.png")));
        ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("images")));
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/images/below.png")));
        ASSERT_TRUE(QFile::link(secrets.filePath(QStringLiteral("elsewhere.png")),
                                folder + QStringLiteral("/linked.png")));
        // "../../elsewhere.png" from the page's folder: a copy two levels up, beside the bundle.
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/../../elsewhere.png")));
        QFile style(folder + QStringLiteral("/style.css"));
        ASSERT_TRUE(style.open(QIODevice::WriteOnly));
        style.write("#styled { color: rgb(1, 2, 3); }");
    });
    TVKReminderItemController *controller = row(reminderItem);
    ASSERT_TRUE(controller->isPageLoaded());
    ASSERT_TRUE(pageSets(controller, QStringLiteral("settled")));
    ASSERT_TRUE(waitFor(
        [&] { return evaluate(controller, QStringLiteral("window.loads.style || ''")) != QString(); }));
    const QVariantMap loads = evaluate(controller, QStringLiteral("window.loads")).toMap();
    for (const Case &c : cases)
        EXPECT_EQ(loads.value(QString::fromLatin1(c.name)).toString().toStdString(), c.state) << c.name;
    // Every image has answered: a request that went out has reached the server by now.
    EXPECT_TRUE(server.requests().isEmpty())
        << "the local page fetched " << server.requests().size() << " resource(s) from the network";
}

TEST_F(ReminderPageConfinement, ThePageScriptCannotReadOtherLocalFiles) {
    const QByteArray page =
        QStringLiteral(
            "<html><body style='margin:0'><div style='width:383px;height:40px'>page</div><script>"
            "window.probe = {};"
            "try { var x = new XMLHttpRequest(); x.open('GET', '%1', false); x.send();"
            "  window.probe.xhr = 'read:' + x.responseText; } catch (e) { window.probe.xhr = 'refused'; }"
            "fetch('%1').then(function (r) { return r.text(); })"
            "  .then(function (t) { window.probe.fetch = 'read:' + t; }, function () { window.probe.fetch = "
            "'refused'; });"
            "</script></body></html>")
            .arg(secretURL())
            .toUtf8();
    TVKReminderItemController *controller = row(page);
    ASSERT_TRUE(controller->isPageLoaded());
    ASSERT_TRUE(waitFor(
        [&] {
            return !evaluate(controller, QStringLiteral("window.probe.fetch || ''")).toString().isEmpty();
        },
        test::LongWaitLimitMs));
    const QString xhr = evaluate(controller, QStringLiteral("window.probe.xhr")).toString();
    const QString fetched = evaluate(controller, QStringLiteral("window.probe.fetch")).toString();
    EXPECT_FALSE(xhr.contains(QStringLiteral("secret"))) << "XMLHttpRequest: " << xhr.toStdString();
    EXPECT_FALSE(fetched.contains(QStringLiteral("secret"))) << "fetch: " << fetched.toStdString();
}

// Once shown, the page tries every way to the browser on its own (moving itself, a new window, a
// link it follows in place and for a new window, a local file's text sent out through a window);
// then the user clicks its link. Only that link reaches the browser. Every try is made before the
// user's click: a script's navigation that comes just after a click counts as the user's, as in a
// browser (a move delayed by a timer once came after the click on a loaded machine).
TEST_F(ReminderPageConfinement, OnlyTheUsersClickSendsALinkToTheBrowser) {
    TVKReminderItemController *controller =
        row("<html><body style='margin:0'>"
            "<a id='go' href='https://qz.example/clicked'"
            "   style='display:block;width:383px;height:60px;background:#dbe9f7'>More</a>"
            "<a id='inPlace' href='https://ads.example/in-place'></a>"
            "<a id='newWindow' target='_blank' href='https://ads.example/new-window'></a>"
            "</body></html>");
    ASSERT_TRUE(controller->isPageLoaded());
    const QUrl pageURL = controller->webView()->url();
    evaluate(controller,
             QStringLiteral("location.href = 'https://ads.example/moved';"
                            "window.open('https://ads.example/popup');"
                            "document.getElementById('inPlace').click();"
                            "document.getElementById('newWindow').click();"
                            "fetch('%1').then(function (r) { return r.text(); }).then(function (t) {"
                            "  window.open('https://collector.example/?d=' + encodeURIComponent(t)); })"
                            "  .catch(function () {}).finally(function () { window.tried = true; }); 0")
                 .arg(secretURL()));
    ASSERT_TRUE(pageSets(controller, QStringLiteral("tried")));

    // On a loaded machine the engine may drop a click that comes before it routes input to the
    // page: the user clicks again, as a user would, until the link opens.
    const QUrl clicked(QStringLiteral("https://qz.example/clicked"));
    bool reached = false;
    for (QDeadlineTimer deadline(test::LongWaitLimitMs); !reached && !deadline.hasExpired();) {
        click(controller, QPoint(30, 20));
        reached = waitFor([&] { return opened.contains(clicked); }, 5000);
    }
    ASSERT_TRUE(reached) << "the user's click reaches the browser";
    // The clicked link alone: every address the browser got (once per click that went through).
    for (const QUrl &url : opened)
        EXPECT_EQ(url, clicked) << "also sent to the browser: " << url.toString().toStdString();
    EXPECT_EQ(controller->webView()->url(), pageURL) << "the page stays where it is";
}

// A row closed (as the screen does when it is left) while an answer of the page's script is
// still pending: the view goes without touching itself after its own destructor has run.
TEST_F(ReminderPageConfinement, AViewDeletedWithAScriptAnswerPendingEndsCleanly) {
    TVKReminderItemController *controller =
        row("<html><body style='margin:0'><div style='width:383px;height:40px'>page</div></body></html>");
    ASSERT_TRUE(controller->webView());
    bool answered = false;
    controller->webView()->runScript(QStringLiteral("1 + 1"), [&](const QVariant &) { answered = true; });
    controller->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Reaching this line under the undefined-behaviour sanitizer (which halts on error) is the
    // outcome; a stopped view calls no handler.
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace pravon
