// A screenshot of a window with the sheets attached to it drawn where a sheet shows (centred,
// below the menu bar): the window's own grab does not include them, since each sheet is a window
// of its own. Written to test-output/screenshots/<name>.png. Header-only; main thread.
#pragma once

#include "navigation/TVKMainWindowSheets.h"
#include "tests/controls/ControlsScreenshot.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>

namespace pravon::test {

inline QImage writeWindowWithSheetsScreenshot(QWidget *window, const QString &name) {
    QImage image = window->grab().toImage();
    int top = 0;
    if (auto *main = qobject_cast<QMainWindow *>(window);
        main && main->menuBar() && main->menuBar()->isVisible())
        top = main->menuBar()->height();
    QPainter painter(&image);
    for (QWidget *sheet : TVKMainWindowSheets::sheetsOfWindow(window)) {
        const QImage picture = sheet->grab().toImage();
        const QPoint at((image.width() - picture.width()) / 2, top);
        painter.setPen(QColor(160, 160, 160));
        painter.drawRect(QRect(at, picture.size()).adjusted(-1, -1, 0, 0));
        painter.drawImage(at, picture);
    }
    painter.end();
    const QString folder = outputDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

} // namespace pravon::test
