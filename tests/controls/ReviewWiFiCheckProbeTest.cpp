// Probe: of two networks of one name, a refresh that brings new objects of the same networks keeps
// the check mark on the network that had it, not on the first of that name.
#include "controls/TVKPopover.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKWiFiNetworkMenuItemView.h"
#include "controls/TVKWiFiNetworkMenuPopoverController.h"
#include "tests/controls/FakeWirelessNetwork.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {
TVKChooserNetworkPtr net(const QString &name, bool encrypted) {
    return std::make_shared<test::FakeWirelessNetwork>(name, 0.6, true, encrypted);
}
// The checked items as "name open|secured".
QStringList checked(TVKWiFiNetworkMenuPopoverController &chooser) {
    QStringList out;
    for (const auto &view : *chooser.menuView()->viewItems())
        if (auto *item = dynamic_cast<TVKWiFiNetworkMenuItemView *>(view.get()); item && item->isSelected())
            out << item->text() + (item->icon() == TVKWiFiNetworkMenuItemView::LockIcon ? " secured" : " open");
    return out;
}
} // namespace

TEST(ReviewWiFiCheckProbe, ARefreshKeepsTheCheckOnTheSameOfTwoNetworksOfOneName) {
    auto popover = std::make_unique<TVKPopover>();
    auto *chooser = new TVKWiFiNetworkMenuPopoverController(popover.get()); // owned by the popover
    const auto securedHome = net(QStringLiteral("Home"), true);
    chooser->displayNetworks({net(QStringLiteral("Home"), false), securedHome});
    chooser->selectNetwork(securedHome);
    ASSERT_EQ(checked(*chooser), QStringList{QStringLiteral("Home secured")});
    // The next scan: the same two networks, as new objects, in the same order.
    chooser->displayNetworks({net(QStringLiteral("Home"), false), net(QStringLiteral("Home"), true)});
    EXPECT_EQ(checked(*chooser), QStringList{QStringLiteral("Home secured")});

}
