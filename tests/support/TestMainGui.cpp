// Test entry for widget tests: a QApplication, on the offscreen platform unless told otherwise.
#include "tests/support/ProcessSettings.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does: no shared OpenGL context at start; the web page module's loader makes
    // it when the module is opened.
    QApplication app(argc, argv);
    pravon::test::useSettingsOfThisProcess();
    return RUN_ALL_TESTS();
}
