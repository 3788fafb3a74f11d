// What a screen reader sees of the kit's composite controls, read from the accessibility readerTree as
// a screen reader reads it (roles, names, states, children), and the update events sent when a
// highlight or selection moves: the chosen segment, the highlighted Wi-Fi network with its lock
// and signal, the selected device of the device row, and the open pop-up list and its highlighted row.
#include "controls/TVKAccessibility.h"
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKCollectionViewControllerDelegate.h"
#include "controls/TVKCollectionViewItem.h"
#include "controls/TVKDeviceTileObject.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMouseHoverSegmentControl.h"
#include "controls/TVKPopover.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "controls/TVKScrollableMenuWindowController.h"
#include "controls/TVKWiFiNetworkMenuItemView.h"
#include "controls/TVKWiFiNetworkMenuPopoverController.h"
#include "tests/controls/FakeWirelessNetwork.h"
#include "tests/support/EventLoopWait.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// One line per node: "Role 'name' (description) [states]", children indented.
QString readerStateWords(QAccessible::State s) {
    // The words are appended in one fixed order, so a test can compare a whole line: a segment
    // with three of these states always reads "[selected checked focused]". States not asked about
    // here, such as disabled, never show up in a dump.
    QStringList words;
    if (s.selected)
        words << "selected";
    if (s.checked)
        words << "checked";
    if (s.focused)
        words << "focused";
    if (s.expanded)
        words << "expanded";
    if (s.collapsed)
        words << "collapsed";
    return words.join(' ');
}

// A role missing from this table is printed as its number, so a control that reports an unexpected
// role still gives a readable line and fails the comparison there.
QString readerRoleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PageTabList: return "PageTabList";
    case QAccessible::PageTab: return "PageTab";
    case QAccessible::List: return "List";
    case QAccessible::ListItem: return "ListItem";
    case QAccessible::PopupMenu: return "PopupMenu";
    case QAccessible::MenuItem: return "MenuItem";
    case QAccessible::ComboBox: return "ComboBox";
    case QAccessible::Grouping: return "Grouping";
    case QAccessible::Button: return "Button";
    default: return QString::number(int(role));
    }
}

// Walks the interfaces depth first, adding a parent's line before those of its children, so the
// list reads from top to bottom as the tree does.
void dumpNode(QAccessibleInterface *node, int depth, QStringList &lines) {
    // A null interface adds no line. The depth limit allows levels 0 to 8 and ends the recursion
    // even if a node were to report one of its own ancestors as a child.
    if (!node || depth > 8)
        return;
    // Two spaces per level are part of the text that tests compare: an item at depth 1 starts with
    // two spaces, and the tile below it at depth 2 with four.
    QString line = QString(depth * 2, ' ') + readerRoleName(node->role()) + " '" + node->text(QAccessible::Name) + "'";
    // The brackets are left out when there is nothing to put in them, so a plain node is just its
    // role and name, as in "PageTab 'USB'".
    if (const QString d = node->text(QAccessible::Description); !d.isEmpty())
        line += " (" + d + ")";
    if (const QString s = readerStateWords(node->state()); !s.isEmpty())
        line += " [" + s + "]";
    lines << line;
    for (int i = 0; i < node->childCount(); ++i)
        dumpNode(node->child(i), depth + 1, lines);
}

// Queries the interface anew on each call and keeps nothing, so every dump shows the state at that
// moment. An object without an interface gives an empty list.
QStringList readerTree(QObject *root) {
    QStringList lines;
    dumpNode(QAccessible::queryAccessibleInterface(root), 0, lines);
    return lines;
}

// The same, as one text (readable in a failure message).
std::string readerText(QObject *root) {
    return readerTree(root).join('\n').toStdString();
}
// Joins the expected lines just as readerText joins the actual ones. Both sides of a comparison
// must go through the same join to be equal.
std::string lines(const QStringList &expected) {
    return expected.join('\n').toStdString();
}

// The update events the kit sends while it lives: "Focus 'name'", "Selection 'name'", "StateChanged"
// (an event about a control's child, a list's row, names the child).
struct EventRecorder {
    EventRecorder() {
        // The list is static and outlives each recorder, so it still holds the previous test's
        // events until it is cleared here.
        events().clear();
        // The lambda captures nothing and reaches the list through the static events(), so the
        // observer holds no pointer to this recorder.
        TVKAccessibility::installEventObserver([](QAccessibleEvent *event) {
            // For an event about a control's child (a row of a list) this is the child's.
            QAccessibleInterface *node = event->accessibleInterface();
            // The name is read while the event is being sent. Reading it later could give a
            // different name, or find the node gone.
            const QString name = node ? node->text(QAccessible::Name) : QString();
            switch (event->type()) {
            case QAccessible::Focus: events() << "Focus '" + name + "'"; break;
            case QAccessible::Selection: events() << "Selection '" + name + "'"; break;
            case QAccessible::StateChanged: events() << "StateChanged '" + name + "'"; break;
            // Written as the change type's number followed by the first and last row, so one row
            // inserted at the front ends in "0-0". The tests build the expected text from the same
            // Qt enum value.
            case QAccessible::TableModelChanged: {
                const auto *change = static_cast<QAccessibleTableModelChangeEvent *>(event);
                events() << QStringLiteral("TableModelChanged %1 %2-%3")
                                .arg(int(change->modelChangeType()))
                                .arg(change->firstRow())
                                .arg(change->lastRow());
                break;
            }
            default: break;
            }
        });
    }
    // Stops the recording when the scope ends, so later widget teardown and other tests are not
    // recorded. What was recorded stays in the list until the next recorder clears it.
    ~EventRecorder() { TVKAccessibility::installEventObserver(nullptr); }
    // Static, so that a helper without a recorder at hand can read and clear the list. It only
    // fills while a recorder is alive.
    static QStringList &events() {
        static QStringList list;
        return list;
    }
};

TEST(AccessibilityTree, SegmentedControlNamesItsSegmentsAndTheChosenOne) {
    QWidget window;
    auto *first = new QLineEdit(&window); // takes the focus when the window shows
    first->setGeometry(10, 50, 100, 20);
    auto *control = new TVKMouseHoverSegmentControl(&window);
    control->setAccessibleName(QStringLiteral("Connection"));
    control->setLabels({QStringLiteral("USB"), QStringLiteral("Network"), QStringLiteral("Fax")});
    control->setSelectedSegment(1);
    control->setGeometry(10, 10, 300, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    // The line edit holds the focus at this point, which is why no segment reads as focused. The
    // control's own description repeats the label of the chosen segment, here index 1, Network.
    EXPECT_EQ(readerTree(control), (QStringList{"PageTabList 'Connection' (Network)", "  PageTab 'USB'", "  PageTab 'Network' [selected checked]",
                                          "  PageTab 'Fax'"}));

    // Created after the set-up, so choosing the first segment and showing the window leave no
    // events in the list.
    EventRecorder recorder;
    control->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
    // The two keys do different things: Right only moves the focus to the next segment, and Space
    // then chooses it. That is why Focus comes before Selection in the expected list. The filter
    // drops whatever was told about the control itself or its other segments.
    QTest::keyClick(control, Qt::Key_Right); // the key segment moves from Network to Fax
    QTest::keyClick(control, Qt::Key_Space);
    EXPECT_EQ(recorder.events().filter("'Fax'"), (QStringList{"Focus 'Fax'", "Selection 'Fax'"}));
    EXPECT_TRUE(readerTree(control).contains("  PageTab 'Fax' [selected checked focused]"));

    // A screen reader's press chooses the segment as a click would.
    QAccessibleInterface *usb = QAccessible::queryAccessibleInterface(control)->child(0);
    ASSERT_NE(usb->actionInterface(), nullptr);
    // The press goes through the accessibility action alone, with no mouse or key event, and must
    // still change the control's real selection from Fax (2) to USB (0).
    usb->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(control->selectedSegment(), 0);
    // Accessible rectangles are in screen coordinates, so the control's own rectangle has to be
    // mapped to the screen before the two are compared.
    EXPECT_TRUE(usb->rect().intersects(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())));
}

TEST(AccessibilityTree, WiFiChooserNamesTheHighlightedNetworkWithItsLockAndSignal) {
    TVKPopover popover;
    auto *chooser = new TVKWiFiNetworkMenuPopoverController(&popover);
    const auto home = std::make_shared<test::FakeWirelessNetwork>(QStringLiteral("Home"), 0.9, true, true);
    const auto cafe = std::make_shared<test::FakeWirelessNetwork>(QStringLiteral("Cafe"), 0.3, true, false);
    // The two networks differ in strength and in the last flag. Strength 0.9 is read as signal 4
    // of 4 and 0.3 as 2 of 4, and the flag decides whether "secured" is said.
    chooser->displayNetworks({home, cafe});
    chooser->selectNetwork(home);
    // Recording starts after the network is selected, because the last check expects the
    // highlight's Focus event and no other.
    EventRecorder recorder;
    // Counting from 0, the status line is 0, the separator 1, Home 2 and Cafe 3. The highlight is
    // put on a different row from the selected network, so the checks can tell "checked"
    // (selected) from "focused" (highlighted).
    chooser->menuView()->setHighlightedItemIndex(3); // the status line and a separator come first
    const QStringList lines = readerTree(chooser->menuView());
    EXPECT_TRUE(lines.first().startsWith("PopupMenu")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("  MenuItem 'Home' (secured, signal 4 of 4) [checked]")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("  MenuItem 'Cafe' (signal 2 of 4) [focused]")) << lines.join('\n').toStdString();
    EXPECT_EQ(recorder.events(), (QStringList{"Focus 'Cafe'"}));
}

// A window holding a line edit (which takes the focus when the window shows) above a device row
// as wide as four tiles.
struct RowWindow {
    // Adding the controller's view to the layout makes the window its parent, so the view is
    // destroyed with the window. The tests declare the controller first and the window second, so
    // the window goes while the controller still exists.
    explicit RowWindow(TVKCollectionViewController &controller) {
        window.resize(4 * TVKCollectionView::TileWidth, 200);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit);
        layout->addWidget(controller.view());
    }
    // Returns false if the window is not exposed within the limit. Callers assert on it, since the
    // checks that follow depend on a window that is really on screen.
    bool show() {
        window.show();
        return QTest::qWaitForWindowExposed(&window, test::WaitLimitMs);
    }
    QWidget window;
};

TEST(AccessibilityTree, DeviceRowNamesItsDevicesAndTheSelectedOne) {
    TVKCollectionViewController controller;
    RowWindow window(controller);
    ASSERT_TRUE(window.show());
    auto device = [](const QString &name, const QString &location) {
        auto d = std::make_shared<TVKDeviceTileObject>();
        d->setHumanReadableName(name);
        d->setLocationDetails(location);
        return d;
    };
    // With this ascending sort by name, Office is added first but ends up second, so index 1 below
    // means Office and not Lab.
    controller.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
    controller.addObjects({device("Office", "Second floor"), device("Lab", {})}, false);
    EventRecorder recorder;
    controller.setSelectionIndex(1);
    controller.collectionView()->setAccessibleName(QStringLiteral("Devices"));
    // An item's name is the device's name and location joined by a comma; Lab has no location, so
    // no comma follows it. The unnamed Grouping below each item is the tile's own widget.
    EXPECT_EQ(readerTree(controller.collectionView()),
              (QStringList{"List 'Devices'", "  ListItem 'Lab'", "    Grouping ''", "  ListItem 'Office, Second floor' [selected]",
                           "    Grouping ''"}));
    EXPECT_TRUE(recorder.events().contains("Selection 'Office, Second floor'")) << recorder.events().join('\n').toStdString();
}

// Sets no location, so the item's accessible name is exactly the name given here.
std::shared_ptr<TVKDeviceTileObject> namedDevice(const QString &name) {
    auto d = std::make_shared<TVKDeviceTileObject>();
    d->setHumanReadableName(name);
    return d;
}

TEST(AccessibilityTree, DeviceRowItemsFollowTheirDevicesThroughInsertionsAndRemovals) {
    TVKCollectionViewController controller;
    RowWindow window(controller);
    ASSERT_TRUE(window.show());
    controller.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
    const auto office = namedDevice(QStringLiteral("Office"));
    controller.addObjects({namedDevice(QStringLiteral("Lab")), office}, false);
    // The row's interface is fetched once and used through all the changes below. It must report
    // the current children each time it is asked, not those it had at first.
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(controller.collectionView());
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->childCount(), 2);
    // What a screen reader keeps: the id of the item it read.
    const QAccessible::Id officeId = QAccessible::uniqueId(row->child(1));
    // An id stands for one interface object in Qt's registry. Looking it up later gives that same
    // object, or null once the interface has been deleted, which is how the test tells a kept item
    // from a remade one.
    const QAccessible::Id labId = QAccessible::uniqueId(row->child(0));
    ASSERT_EQ(QAccessible::accessibleInterface(officeId)->text(QAccessible::Name), QStringLiteral("Office"));

    EventRecorder recorder;
    // Attic sorts before Lab and Office, so it becomes row 0 and pushes Lab from 0 to 1 and Office
    // from 1 to 2. Ids tied to positions instead of devices would now answer with the wrong name.
    controller.addObject(namedDevice(QStringLiteral("Attic")), false); // sorted first
    EXPECT_TRUE(recorder.events().contains(
        QStringLiteral("TableModelChanged %1 0-0").arg(int(QAccessibleTableModelChangeEvent::RowsInserted))))
        << recorder.events().join('\n').toStdString();
    EXPECT_EQ(readerTree(controller.collectionView()),
              (QStringList{"List ''", "  ListItem 'Attic'", "    Grouping ''", "  ListItem 'Lab'", "    Grouping ''",
                           "  ListItem 'Office'", "    Grouping ''"}));
    QAccessibleInterface *kept = QAccessible::accessibleInterface(officeId);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text(QAccessible::Name), QStringLiteral("Office")) << "the kept item moved with its device";
    // Checked in both directions: the old item finds itself at index 2, and asking for child 2
    // gives the very same interface, not a second one for the same device.
    EXPECT_EQ(row->indexOfChild(kept), 2);
    EXPECT_EQ(row->child(2), kept);

    // Drops the insertion's events, so a match below can only come from the removal.
    recorder.events().clear();
    // Compares addresses rather than names, so exactly this one device is removed. It is the last
    // of three, hence the rows "2-2" in the expected event.
    controller.removeObjectsPassingTest([&](const QObject &o) { return &o == office.get(); });
    EXPECT_TRUE(recorder.events().contains(
        QStringLiteral("TableModelChanged %1 2-2").arg(int(QAccessibleTableModelChangeEvent::RowsRemoved))))
        << recorder.events().join('\n').toStdString();
    EXPECT_EQ(QAccessible::accessibleInterface(officeId), nullptr) << "the removed device's item still answers";
    // Lab was read at index 0 and is now at 1. Its id has to survive both the insertion in front
    // of it and the removal behind it.
    ASSERT_NE(QAccessible::accessibleInterface(labId), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(labId)->text(QAccessible::Name), QStringLiteral("Lab"));
    EXPECT_EQ(readerTree(controller.collectionView()),
              (QStringList{"List ''", "  ListItem 'Attic'", "    Grouping ''", "  ListItem 'Lab'", "    Grouping ''"}));
}

// A tile with a button, as the setup screens' tiles have.
struct ButtonTileDelegate : TVKCollectionViewControllerDelegate {
    // Builds the tile's view with a button inside and ties the item to the device. The button's
    // accessible name includes the device's name, so the two tiles' buttons can be told apart in
    // the dump.
    TVKCollectionViewItem *collectionViewControllerViewItemForObject(TVKCollectionViewController *,
                                                                     const TVKCollectionWrapperPtr &object) override {
        auto *view = new QWidget;
        auto *button = new QPushButton(QStringLiteral("Warning"), view);
        button->setAccessibleName(QStringLiteral("Warning for ") +
                                  object->valueForKey(QStringLiteral("humanReadableName")).toString());
        auto *item = new TVKCollectionViewItem(view);
        item->setRepresentedObject(object);
        return item;
    }
};

TEST(AccessibilityTree, AMadeTilesWidgetsAreReachedDownFromItsItemAndLeadBackUpToIt) {
    ButtonTileDelegate delegate;
    TVKCollectionViewController controller;
    // The delegate is set before any object is added, so the tiles are built by it. It is declared
    // before the controller and therefore outlives it.
    controller.setDelegate(&delegate);
    RowWindow window(controller);
    controller.addObjects({namedDevice(QStringLiteral("Lab")), namedDevice(QStringLiteral("Office"))}, false);
    ASSERT_TRUE(window.show());
    TVKCollectionView *rowView = controller.collectionView();
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(rowView);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Asserted rather than expected, because the rest of the loop dereferences the tile and
        // its view.
        TVKCollectionViewItem *tile = rowView->madeItemAtIndex(quint64(i));
        ASSERT_NE(tile, nullptr);
        auto *button = tile->view()->findChild<QPushButton *>();
        ASSERT_NE(button, nullptr);

        // Down: row, item, tile, button.
        QAccessibleInterface *item = row->child(i);
        ASSERT_NE(item, nullptr);
        // An item has a single child, the tile's view. The button is not listed directly under the
        // item but one level further down.
        ASSERT_EQ(item->childCount(), 1);
        QAccessibleInterface *tileNode = item->child(0);
        ASSERT_NE(tileNode, nullptr);
        EXPECT_EQ(tileNode->object(), tile->view());
        EXPECT_EQ(item->indexOfChild(tileNode), 0);
        QAccessibleInterface *buttonNode = QAccessible::queryAccessibleInterface(button);
        // indexOfChild gives -1 for a node that is not a child, so this proves the button is
        // listed without fixing its position among the tile's children.
        ASSERT_GE(tileNode->indexOfChild(buttonNode), 0);
        EXPECT_EQ(tileNode->child(tileNode->indexOfChild(buttonNode)), buttonNode);

        // Up: button, tile, item, row; each parent knows its child.
        ASSERT_EQ(buttonNode->parent(), tileNode);
        EXPECT_EQ(tileNode->parent(), item) << "the tile's parent is not its item";
        EXPECT_EQ(item->parent(), row);
        // Walking up matters as much as walking down: a reader that lands on the button finds out
        // which device it belongs to by going from parent to parent, and the indexes must agree
        // with the way down.
        EXPECT_EQ(row->indexOfChild(item), i);
    }
    EXPECT_EQ(readerText(rowView), lines(QStringList{"List ''", "  ListItem 'Lab'", "    Grouping ''", "      Button 'Warning for Lab'",
                                                "  ListItem 'Office'", "    Grouping ''", "      Button 'Warning for Office'"}));
}

TEST(AccessibilityTree, PopUpReportsItsOpenListAndNotTheComboBoxInternalOne) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit); // takes the focus when the window shows
    auto *popUp = new TVKQZStylePopUpButton;
    popUp->setAccessibleName(QStringLiteral("Paper size"));
    popUp->addItems({QStringLiteral("Letter"), QStringLiteral("A4")});
    layout->addWidget(popUp);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    // While closed, the pop-up is a single line with no children, so the combo box's own internal
    // list does not show through.
    EXPECT_EQ(readerTree(popUp), (QStringList{"ComboBox 'Paper size' [collapsed]"}));
    EventRecorder recorder;
    popUp->presentMenu();
    const QStringList open = readerTree(popUp);
    EXPECT_EQ(open.first(), "ComboBox 'Paper size' [expanded]");
    // Asks only for at least one line per title, which leaves open how many nodes lie between the
    // pop-up and its rows.
    EXPECT_GE(open.filter("'Letter'").size(), 1) << open.join('\n').toStdString();
    EXPECT_GE(open.filter("'A4'").size(), 1) << open.join('\n').toStdString();
    popUp->dismissMenu();
    EXPECT_EQ(readerTree(popUp), (QStringList{"ComboBox 'Paper size' [collapsed]"}));
    // One StateChanged for opening and one for closing. A missing event, or one sent twice,
    // changes the count.
    EXPECT_EQ(recorder.events().filter("StateChanged").size(), 2);
}

// The open list never takes the focus (the pop-up keeps it), so the list's highlight is told to a
// screen reader by the kit: each move of the highlight, by key or pointer, names the row as
// focused and selected; a key that moves nothing and a closed list tell nothing.
TEST(AccessibilityTree, MovingTheHighlightInTheOpenPopUpListNamesTheRow) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *popUp = new TVKQZStylePopUpButton;
    popUp->setAccessibleName(QStringLiteral("Paper size"));
    popUp->addItems({QStringLiteral("Letter"), QStringLiteral("A4"), QStringLiteral("Legal")});
    layout->addWidget(popUp);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    // The pop-up needs the focus before the keys are sent, and it keeps it while the list is open,
    // so the arrow keys below also go to the pop-up and not to the list.
    popUp->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitFor([&] { return popUp->hasFocus(); }, test::WaitLimitMs));
    EventRecorder recorder;
    QTest::keyClick(popUp, Qt::Key_Space);
    ASSERT_TRUE(test::waitFor([&] { return popUp->isCustomMenuVisible(); }, test::WaitLimitMs));
    TVKScrollableMenuWindowController *list = popUp->menuWindowController();
    const QStringList titles = list->titles();
    ASSERT_EQ(titles.size(), 3);

    // Runs one move and returns only the Focus and Selection events it caused. The list is emptied
    // first, and pending events are processed before it is read, so events sent with a delay count
    // for this move. A recorder must be alive while it is used.
    const auto toldAfter = [&](auto move) {
        EventRecorder::events().clear();
        move();
        QCoreApplication::processEvents();
        return EventRecorder::events().filter(QRegularExpression("^(Focus|Selection) "));
    };
    // Fixes the starting row, whatever row the list opened on. From here Down goes 0 to 1 and 1 to
    // 2, the next Down stays at 2, and Up goes back to 1.
    list->setHighlightedRow(0);
    EXPECT_EQ(toldAfter([&] { QTest::keyClick(popUp, Qt::Key_Down); }),
              (QStringList{"Focus 'A4'", "Selection 'A4'"}));
    EXPECT_EQ(toldAfter([&] { QTest::keyClick(popUp, Qt::Key_Down); }),
              (QStringList{"Focus 'Legal'", "Selection 'Legal'"}));
    EXPECT_TRUE(toldAfter([&] { QTest::keyClick(popUp, Qt::Key_Down); }).isEmpty()) << "the last row stays highlighted";
    EXPECT_EQ(toldAfter([&] { QTest::keyClick(popUp, Qt::Key_Up); }),
              (QStringList{"Focus 'A4'", "Selection 'A4'"}));
    // The pointer over a row highlights and names it.
    QListView *rows = list->tableView();
    // visualRect is in viewport coordinates, so the mouse move has to be sent to the viewport and
    // not to the list view itself.
    const QPoint overFirst = rows->visualRect(rows->model()->index(0, 0)).center();
    EXPECT_EQ(toldAfter([&] { QTest::mouseMove(rows->viewport(), overFirst); }),
              (QStringList{"Focus 'Letter'", "Selection 'Letter'"}));
    EXPECT_EQ(list->highlightedRow(), 0);
    // The reader's view of the list agrees: the highlighted row is the selected one.
    const QStringList tree = readerTree(popUp);
    EXPECT_EQ(tree.filter("selected").size(), 1) << tree.join('\n').toStdString();
    // value(0) gives an empty string if no line matched, so the check fails with a message where
    // indexing an empty list would not be allowed.
    EXPECT_EQ(tree.filter("selected").value(0).contains("'Letter'"), true) << tree.join('\n').toStdString();

    popUp->dismissMenu();
    ASSERT_TRUE(test::waitFor([&] { return !popUp->isCustomMenuVisible(); }, test::WaitLimitMs));
    // The highlight was last on row 0, so moving it to 2 is a real change. The silence therefore
    // comes from the list being closed and not from an unchanged row.
    EXPECT_TRUE(toldAfter([&] { list->setHighlightedRow(2); }).isEmpty()) << "a closed list tells nothing";
}

} // namespace
