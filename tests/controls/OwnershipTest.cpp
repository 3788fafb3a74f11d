// One owner per widget: a controller (the device row's, a menu window's, the popover contents, a
// device tile) whose view or window was put into a parent survives that parent going first (its
// accessors answer null), and still destroys a view nobody took. Run under
// AddressSanitizer, a second owner shows as a use after free or a double delete.
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKCollectionViewItem.h"
#include "controls/TVKDeviceWarningMessageViewController.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMenuWindowController.h"
#include "controls/TVKWiFiNetworkMenuPopoverController.h"
#include "tests/controls/FakeWirelessNetwork.h"

#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace pravon;

namespace {

// ParentFirst destroys the parent while the controller still lives, ControllerFirst the reverse.
// With NoParent the view or window gets no parent at all, so destroying it is left to the
// controller.
enum class DestroyOrder { ParentFirst, ControllerFirst, NoParent };

struct OwnershipCase {
    const char *name;
    DestroyOrder order;
};

const OwnershipCase ownershipCases[] = {
    {"parent destroyed first", DestroyOrder::ParentFirst},
    {"controller destroyed first", DestroyOrder::ControllerFirst},
    {"never parented", DestroyOrder::NoParent},
};

TEST(Ownership, CollectionViewControllerAndItsViewGoInEitherOrder) {
    for (const OwnershipCase &c : ownershipCases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>();
        auto controller = std::make_unique<TVKCollectionViewController>();
        auto device = std::make_shared<QObject>();
        device->setObjectName(QStringLiteral("device"));
        controller->addObject(device, false);
        // A QPointer turns null when its object is destroyed, so isNull() below tells whether the
        // widget has gone without touching freed memory.
        QPointer<QWidget> view = controller->view();
        QPointer<TVKCollectionView> row = controller->collectionView();
        // addWidget() makes the view a child of window, whose destructor then deletes it.
        if (c.order != DestroyOrder::NoParent)
            (new QVBoxLayout(window.get()))->addWidget(view);
        if (c.order == DestroyOrder::ParentFirst) {
            window.reset();
            EXPECT_TRUE(view.isNull());
            EXPECT_EQ(controller->view(), nullptr);
            EXPECT_EQ(controller->collectionView(), nullptr);
            // The controller keeps working on its list without a row to show it.
            controller->addObject(std::make_shared<QObject>(), false);
            // Index 0 lies within the list of two (device and the object just added), but no row
            // is left to hold an item for it, so selectedItem() must answer null.
            controller->setSelectionIndex(0);
            EXPECT_EQ(controller->selectedItem(), nullptr);
            EXPECT_EQ(controller->displayedObjects().size(), 2);
            controller.reset();
        } else {
            controller.reset();
            if (c.order == DestroyOrder::ControllerFirst) {
                EXPECT_FALSE(view.isNull()) << "the window owns the view it holds";
                // The row outlives the controller in this order, so a pointer it kept to the
                // controller's list would dangle.
                EXPECT_EQ(row->content(), nullptr) << "the row lets go of the controller's list";
                window.reset();
            }
            // Under ControllerFirst the window's reset has just deleted the view; under NoParent
            // the controller's destructor had to.
            EXPECT_TRUE(view.isNull());
        }
    }
}

TEST(Ownership, MenuWindowControllerAndItsParentWindowGoInEitherOrder) {
    for (const OwnershipCase &c : ownershipCases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_unique<QWidget>();
        auto *menu = TVKMenuView::menuView();
        QPointer<TVKMenuView> guardedMenu(menu);
        auto controller = std::make_unique<TVKMenuWindowController>(menu);
        // This first call makes the window under the parent given. With nullptr the window has no
        // parent, and destroying it falls to the controller.
        QPointer<QWidget> window = controller->window(c.order == DestroyOrder::NoParent ? nullptr : parent.get());
        // A null window would let the isNull() checks below pass without a window ever having
        // existed, so the test stops here.
        ASSERT_FALSE(window.isNull());
        // QWidget::window() finds the nearest ancestor that is a window of its own, so this shows
        // both that the menu was placed inside the menu window and that a parent does not turn
        // that window into a plain child widget.
        EXPECT_EQ(menu->window(), window.data());
        if (c.order == DestroyOrder::ParentFirst) {
            parent.reset();
            EXPECT_TRUE(window.isNull());
            // The accessor that made the window must now answer null, so the controller has to
            // tell a destroyed window from one not asked for yet; a null pointer alone does not
            // separate the two.
            EXPECT_EQ(controller->window(), nullptr) << "a destroyed window is not made again";
            EXPECT_EQ(controller->view(), nullptr);
            EXPECT_EQ(controller->menuViewContainer(), nullptr);
            controller.reset();
        } else {
            controller.reset();
            if (c.order == DestroyOrder::ControllerFirst) {
                EXPECT_FALSE(window.isNull()) << "the parent window owns the menu window";
                parent.reset();
            }
            EXPECT_TRUE(window.isNull());
        }
        EXPECT_TRUE(guardedMenu.isNull()) << "the menu view goes with its window";
    }
}

// Controllers that keep a view for someone else to place (the popover contents, a device tile),
// reduced to what the test needs (make it, its view, work it after the view may have gone).
struct PopoverContentCase {
    const char *name;
    // Returned as QObject so that one loop can run unrelated controller types; QObject's virtual
    // destructor lets the unique_ptr delete them.
    std::function<std::unique_ptr<QObject>()> make;
    // Both view and use cast back with an unchecked static_cast, so they must name the very type
    // that make creates in the same entry.
    std::function<QWidget *(QObject *)> view;
    // Run in the ParentFirst order, after the view has been destroyed, so it must work on the
    // controller's own state.
    std::function<void(QObject *)> use;
};

const PopoverContentCase popoverContents[] = {
    {"Wi-Fi chooser", [] { return std::make_unique<TVKWiFiNetworkMenuPopoverController>(nullptr); },
     [](QObject *c) { return static_cast<TVKWiFiNetworkMenuPopoverController *>(c)->view(); },
     [](QObject *c) {
         auto *chooser = static_cast<TVKWiFiNetworkMenuPopoverController *>(c);
         const auto network = std::make_shared<test::FakeWirelessNetwork>(QStringLiteral("Home"), 0.8, true, true);
         chooser->displayNetworks({network});
         chooser->selectNetwork(network);
         // A network was selected just above, but with the view gone no item may count as
         // highlighted.
         EXPECT_FALSE(chooser->isItemHighLighted());
     }},
    {"device warning", [] { return std::make_unique<TVKDeviceWarningMessageViewController>(); },
     [](QObject *c) { return static_cast<TVKDeviceWarningMessageViewController *>(c)->view(); },
     [](QObject *c) {
         auto *warning = static_cast<TVKDeviceWarningMessageViewController *>(c);
         warning->setWarningTitle(QStringLiteral("Offline"));
         warning->setWarningDescription(QStringLiteral("Turn the printer on."));
         // The title is read back after the view has gone, so the controller has to keep it
         // outside its widgets.
         EXPECT_EQ(warning->warningTitle(), QStringLiteral("Offline"));
     }},
    {"device tile", [] { return std::make_unique<TVKCollectionViewItem>(new QWidget); },
     [](QObject *c) { return static_cast<TVKCollectionViewItem *>(c)->view(); },
     [](QObject *c) {
         auto *tile = static_cast<TVKCollectionViewItem *>(c);
         tile->setSelected(true);
         // The selected state likewise has to outlast the widget that was passed to the
         // constructor.
         EXPECT_TRUE(tile->isSelected());
     }},
};

TEST(Ownership, PopoverContentControllersAndTheWindowHoldingTheirViewGoInEitherOrder) {
    for (const PopoverContentCase &content : popoverContents)
        for (const OwnershipCase &c : ownershipCases) {
            SCOPED_TRACE(std::string(content.name) + ", " + c.name);
            auto window = std::make_unique<QWidget>();
            std::unique_ptr<QObject> controller = content.make();
            QPointer<QWidget> view = content.view(controller.get());
            ASSERT_FALSE(view.isNull());
            if (c.order != DestroyOrder::NoParent)
                (new QVBoxLayout(window.get()))->addWidget(view);
            if (c.order == DestroyOrder::ParentFirst) {
                window.reset();
                EXPECT_TRUE(view.isNull());
                EXPECT_EQ(content.view(controller.get()), nullptr) << "a destroyed view is not handed out";
                content.use(controller.get()); // works on without a view
                controller.reset();
            } else {
                controller.reset();
                if (c.order == DestroyOrder::ControllerFirst) {
                    EXPECT_FALSE(view.isNull()) << "the window owns the view it holds";
                    window.reset();
                }
                // In the NoParent case this includes the bare QWidget handed to the device tile:
                // the tile takes it over and has to delete it.
                EXPECT_TRUE(view.isNull());
            }
        }
}

// window() is not called here, so the menu view never gets a parent. The controller takes it over
// at construction, and its destructor, run at the closing brace, has to delete it.
TEST(Ownership, MenuViewNeverPlacedInAWindowGoesWithItsController) {
    auto *menu = TVKMenuView::menuView();
    QPointer<TVKMenuView> guardedMenu(menu);
    { TVKMenuWindowController controller(menu); }
    EXPECT_TRUE(guardedMenu.isNull());
}

} // namespace
