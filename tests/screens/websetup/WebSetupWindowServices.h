// What the web-setup screens' tests put around a screen stack in place of the application: window
// services that lay the web frame over the main window's content and keep the info windows asked
// for, and a managers cache that makes no manager. Header-only; main thread.
#pragma once

#include "navigation/ITVKMainWindowManagement.h"
#include "websetup/ITVKNimboSetupManagersCache.h"
#include "websetup/TVKNimboSetupManager.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pravon::test {

// Lays the overlay over the main window's content, as the application does, and keeps the info
// windows asked for with their completions, as the application's info windows do: closing one
// runs its completion, detaching one runs a completion still waiting, once, and a later closing
// reaches nobody.
struct OverlayWindowServices : ITVKMainWindowManagement {
    QWidget *content = nullptr;
    QPointer<QWidget> overlay;
    int overlaysShown = 0;
    struct InfoWindow {
        QString title;
        QString text;
        std::function<void()> completion;
    };
    std::vector<InfoWindow> infoWindows;

    void displayOverlayView(QWidget *view) override {
        overlay = view;
        view->setParent(content);
        view->setGeometry(QRect(QPoint(0, 0), view->size()));
        view->show();
        view->raise();
        ++overlaysShown;
    }
    void hideOverlay() override {
        if (overlay) {
            overlay->hide();
            overlay->setParent(nullptr);
        }
        overlay = nullptr;
    }
    std::optional<QString> displayInfoWindowWithTitle(const QString &title, const QString &text,
                                                      const QSizeF &,
                                                      std::function<void()> completion) override {
        infoWindows.push_back({title, text, std::move(completion)});
        return QStringLiteral("info-%1").arg(infoWindows.size());
    }
    void notifyCompletionForInfoWindow(const QString &key) override {
        const qsizetype index = key.section(QLatin1Char('-'), 1).toLongLong() - 1;
        if (index < 0 || index >= qsizetype(infoWindows.size()))
            return;
        if (std::function<void()> waiting = std::exchange(infoWindows[size_t(index)].completion, nullptr))
            waiting();
    }
    // The user closes the window.
    void close(size_t index) {
        if (std::function<void()> waiting = std::exchange(infoWindows.at(index).completion, nullptr))
            waiting();
    }
};

// A managers cache that makes no manager.
struct CurrentManagerCache : ITVKNimboSetupManagersCache {
    std::shared_ptr<TVKNimboSetupManager>
    startSetupForPrinter(const std::shared_ptr<ITVKPrinter> &) override {
        return nullptr;
    }
    void shutDownSetupForManager(const std::shared_ptr<TVKNimboSetupManager> &) override {}
    void shutDownAllWithCompletion(std::function<void()> completion) override {
        if (completion)
            completion();
    }
};

} // namespace pravon::test
