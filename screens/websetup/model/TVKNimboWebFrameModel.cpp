/*
 * Builds the texts of the quit sheet and maps the sheet's return code to a choice. The button
 * titles are localized first and then filled into the informative text, so the sentence names the
 * buttons exactly as they are labelled. Neither function keeps state between calls.
 */
#include "screens/websetup/model/TVKNimboWebFrameModel.h"

#include "base/core/TVKLocalized.h"

namespace pravon {

TVKNimboWebFrameModel::QuitSheet TVKNimboWebFrameModel::quitSheet(const QString &applicationName) {
    QuitSheet sheet;
    sheet.messageText = localized(QStringLiteral("Setup not complete"));
    // The order is relied on twice: the informative text below takes the titles by index, and
    // return codes 1000 and 1001 stand for the first and second title.
    sheet.buttonTitles = {localized(QStringLiteral("Continue")),
                          localized(QStringLiteral("Skip to Software Download")),
                          localized(TVKTextKey{QStringLiteral("Close"), {}, QStringLiteral("MainMenu")})};
    QString text = localized(
        QStringLiteral(
            "If you close %1$@, you might not be able to print from this computer.\nEven though you have "
            "connected your printer to a network, you will still need to install print drivers.\n"
            "Additionally, if you close this window now, your supplies might not be configured "
            "properly.\nClick <b>%2$@</b> to continue set up (recommended), <b>%3$@</b> to download "
            "and install printer drivers, or <b>%4$@</b> to quit the application."),
        applicationName, sheet.buttonTitles[0], sheet.buttonTitles[1], sheet.buttonTitles[2]);
    // The alert shows plain text: the emphasis markers go.
    text.remove(QStringLiteral("<b>"));
    text.remove(QStringLiteral("</b>"));
    sheet.informativeText = text;
    return sheet;
}

TVKNimboWebFrameModel::QuitChoice TVKNimboWebFrameModel::quitChoiceForReturnCode(qint64 returnCode) {
    if (returnCode == 1000)
        return QuitChoice::Continue;
    if (returnCode == 1001)
        return QuitChoice::SkipToSoftwareDownload;
    return QuitChoice::Close;
}

} // namespace pravon
