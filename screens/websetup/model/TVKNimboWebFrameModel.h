// The web frame's "Setup not complete" quit sheet as values: its texts (message, the three button
// titles in their order, the informative text with the application's name and the titles filled
// in, shown plain) and what the user chose, from the sheet's return code. Qt Core only; any
// thread once the application's translators are installed. Owns nothing.
#pragma once

#include <QString>
#include <QStringList>

namespace pravon {

class TVKNimboWebFrameModel {
public:
    // Continue (1000) keeps the user in the web frame, Skip to Software Download (1001) leaves
    // the online setup, any other code (Close, 1002) quits the application.
    enum class QuitChoice { Continue, SkipToSoftwareDownload, Close };

    struct QuitSheet {
        QString messageText;
        // Continue, Skip to Software Download, Close.
        QStringList buttonTitles;
        QString informativeText;
    };

    static QuitSheet quitSheet(const QString &applicationName);
    static QuitChoice quitChoiceForReturnCode(qint64 returnCode);
};

} // namespace pravon
