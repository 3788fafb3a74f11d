// The web frame's quit sheet as values: its texts and what each return code means.
#include "screens/websetup/model/TVKNimboWebFrameModel.h"

#include <gtest/gtest.h>

using namespace pravon;

// The informative text names the application and the three buttons, in plain text over four
// lines.
TEST(NimboWebFrameModel, QuitSheetTexts) {
    const auto sheet = TVKNimboWebFrameModel::quitSheet(QStringLiteral("Pravon"));
    EXPECT_EQ(sheet.messageText, "Setup not complete");
    EXPECT_EQ(sheet.buttonTitles, QStringList({"Continue", "Skip to Software Download", "Close"}));
    EXPECT_EQ(
        sheet.informativeText,
        "If you close Pravon, you might not be able to print from this computer.\n"
        "Even though you have connected your printer to a network, you will still need to install print "
        "drivers.\nAdditionally, if you close this window now, your supplies might not be configured "
        "properly.\nClick Continue to continue set up (recommended), Skip to Software Download to download "
        "and install printer drivers, or Close to quit the application.");
}

TEST(NimboWebFrameModel, QuitChoices) {
    using Choice = TVKNimboWebFrameModel::QuitChoice;
    const std::pair<qint64, Choice> rows[] = {
        {1000, Choice::Continue},
        {1001, Choice::SkipToSoftwareDownload},
        {1002, Choice::Close},
        {-1001, Choice::Close},
    };
    for (const auto &[code, choice] : rows)
        EXPECT_EQ(TVKNimboWebFrameModel::quitChoiceForReturnCode(code), choice) << code;
}
