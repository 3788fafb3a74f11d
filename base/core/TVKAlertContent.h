// What an alert shows: its message, its informative text and its buttons, which answer 1000,
// 1001, 1002 (and on) in this order. Models (Qt Core) answer it; the screens show it with
// presentAlert (navigation/TVKAlert.h), which shows both texts as plain text, so that names and
// messages from outside never format the alert. Plain value; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace pravon {

struct TVKAlertContent {
    QString messageText;
    QString informativeText;
    QStringList buttons;
};

} // namespace pravon
