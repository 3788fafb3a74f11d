// The hardware setup screen's description without widgets: where its bold part lies.
#include "screens/setup/model/TVKHardwareSetupModel.h"

#include <gtest/gtest.h>

using namespace pravon;

// The split at the markers, for texts with and without a complete pair.
TEST(HardwareSetupModel, DescriptionSplitsAtACompleteMarkerPair) {
    const struct {
        const char *name;
        QString marked;
        QString text;
        bool styled;
        qsizetype start, end;
    } cases[] = {
        {"a bold word inside", "Press <b>Continue</b> now.", "Press Continue now.", true, 6, 14},
        {"the bold word at the end", "Press <b>Continue</b>", "Press Continue", true, 6, 14},
        {"no marker", "Press Continue.", "Press Continue.", false, 0, 0},
        {"an opening marker only", "Press <b>Continue.", "Press <b>Continue.", false, 0, 0},
        {"the closing marker before the opening one", "Press </b>Continue<b>.", "Press </b>Continue<b>.",
         false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = TVKHardwareSetupModel::description(c.marked);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.styled, c.styled);
        if (c.styled) {
            EXPECT_EQ(d.boldStart, c.start);
            EXPECT_EQ(d.boldEnd, c.end);
        }
    }
}
