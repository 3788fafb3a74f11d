/*
 * Exercises the kit's base widgets one by one: who may draw and animate, how constraints and
 * stacking place children, how a table and scroll bars react to input, and how a view is picked by
 * class from a registered set. Each test builds its own widgets and judges them by results such as
 * pixels, geometry, scroll values and counts. Notification observers and registered interface
 * files go through shared places rather than the widgets, so the scroller test removes its
 * observer when done.
 */
#include "controls/TVKBox.h"
#include "controls/TVKConstraintLayout.h"
#include "controls/TVKLowResolutionPrivateScroller.h"
#include "controls/TVKPersistentScrollerScrollView.h"
#include "controls/TVKStackView.h"
#include "controls/TVKTableView.h"
#include "controls/TVKView.h"
#include "controls/TVKViewExtensions.h"

#include "platform/foundation/NotificationCenter.h"

#include <QImage>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace pravon;
using Attr = TVKLayoutConstraint::Attribute;

namespace {

struct RecordingDelegate : TVKViewDelegate {
    // Both the delegate and the drawing block append here, so the vector's order is the order in
    // which they were called.
    std::vector<std::string> calls;
    bool allowFade = false;
    void drawRect(const QRect &, ITVKView *, QPainter &painter) override {
        calls.push_back("delegate");
        painter.fillRect(QRect(0, 0, 5, 5), Qt::red);
    }
    bool isAnimationAllowedForKey(const QString &key, ITVKView *) override {
        return key != QLatin1String("fade") || allowFade;
    }
};

TEST(BaseViews, DelegatingHostsDrawOnlyThroughDelegateThenBlock) {
    TVKBox box;
    box.setFrameShape(QFrame::Box);
    box.resize(20, 20);
    // No delegate, no block: nothing is drawn, not even the box's frame.
    QImage blank(20, 20, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    // Only DrawChildren is passed, so Qt does not paint the window background itself. With the
    // image cleared to transparent first, any visible pixel would have to come from the box.
    box.render(&blank, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(blank.pixelColor(0, 0).alpha(), 0);

    RecordingDelegate delegate;
    box.setDelegate(&delegate);
    EXPECT_EQ(box.delegate(), &delegate);
    EXPECT_EQ(box.view(), &box);
    box.setDrawingBlock([&](ITVKView *view, const QRect &, QPainter &) {
        EXPECT_EQ(view, &box);
        delegate.calls.push_back("block");
    });
    // Forces one paint right away. The exact comparison below also proves that each of the two was
    // called once.
    box.grab();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"delegate", "block"}));

    EXPECT_FALSE(box.animationAllowedForKey(QStringLiteral("fade")));
    EXPECT_TRUE(box.animationAllowedForKey(QStringLiteral("frame")));
    // Without a delegate the answer is yes, even for the key that the recording delegate refuses.
    TVKView plain;
    EXPECT_TRUE(plain.animationAllowedForKey(QStringLiteral("fade")));
}

TEST(BaseViews, ConstraintsPinAChildAndFollowTheParent) {
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    auto *child = new QWidget(&parent);
    // Each reads as first = second × multiplier + constant. The parent's width 300 = child's width
    // + 40, so the child is 260 wide; its left edge is the parent's plus 20.
    TVKLayoutConstraints pins{
        TVKLayoutConstraint::make(&parent, Attr::Height, child, Attr::Height),
        TVKLayoutConstraint::make(child, Attr::Bottom, &parent, Attr::Bottom),
        TVKLayoutConstraint::make(&parent, Attr::Width, child, Attr::Width, 1.0, 40),
        TVKLayoutConstraint::make(child, Attr::Left, &parent, Attr::Left, 1.0, 20),
    };
    // An empty list and a null constraint are accepted and have no effect on the geometry checked
    // below.
    TVKViewExtensions::com_qz_tarvik_addConstraints(&parent, {});
    TVKViewExtensions::com_qz_tarvik_addConstraint(&parent, nullptr);
    TVKViewExtensions::com_qz_tarvik_addConstraints(&parent, pins);
    EXPECT_EQ(child->geometry(), QRect(20, 0, 260, 200));
    parent.resize(400, 100);
    EXPECT_EQ(child->geometry(), QRect(20, 0, 360, 100));
    // Changing the constant of an installed constraint moves the child at once, without a resize
    // or a separate layout call.
    pins[3]->setConstant(-50);
    EXPECT_EQ(child->x(), -50);
    TVKViewExtensions::com_qz_tarvik_removeConstraints(&parent, pins);
    EXPECT_TRUE(TVKConstraintLayout::forParent(&parent, false)->constraints().empty());
    parent.resize(500, 500);
    // Removing the constraints leaves the child where it last was: it stays 360 wide although the
    // parent is now 500.
    EXPECT_EQ(child->geometry(), QRect(-50, 0, 360, 100));
}

TEST(BaseViews, StackViewStacksWithoutGapsAndClosesGaps) {
    TVKStackView stack;
    stack.resize(200, 10);
    QWidget *rows[3];
    for (auto &row : rows) {
        row = new QWidget;
        row->setFixedHeight(30);
        stack.addSubview(row);
    }
    stack.show();
    // Lets the event loop run so the pending layout is done. The stack then takes its height from
    // its rows, 3 × 30 = 90, despite the 10 set above.
    QTest::qWait(1);
    EXPECT_EQ(stack.height(), 90);
    EXPECT_EQ(rows[1]->y(), 30);
    EXPECT_EQ(rows[1]->width(), stack.width());
    // The row is taken out before it is deleted. The third row then moves up from 60 to 30 to
    // close the gap.
    stack.removeSubview(rows[1]);
    delete rows[1];
    QTest::qWait(1);
    EXPECT_EQ(stack.height(), 60);
    EXPECT_EQ(rows[2]->y(), 30);
}

TEST(BaseViews, TableArrowKeysScrollWithoutMovingTheSelection) {
    QStandardItemModel model(100, 1);
    TVKTableView table;
    table.setModel(&model);
    table.resize(200, 150);
    table.show();
    table.selectRow(3);
    QTest::keyClick(&table, Qt::Key_Up);
    EXPECT_EQ(table.verticalScrollBar()->value(), 0); // not before the start
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_GT(table.verticalScrollBar()->value(), 0);
    EXPECT_EQ(table.selectionModel()->selectedRows().value(0).row(), 3);
}

TEST(BaseViews, ScrollersAnnounceHitsAndPersistentScrollersStay) {
    TVKLowResolutionPrivateScroller scroller(Qt::Vertical);
    scroller.resize(15, 200);
    scroller.show();
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        TVKLowResolutionPrivateScroller::Notification, static_cast<const TVKLowResolutionPrivateScroller *>(&scroller),
        [&](const Notification &) { ++posted; });
    QTest::mouseClick(&scroller, Qt::LeftButton, {}, QPoint(7, 100));
    // The observer is registered for this scroller as the sender, so notifications from other
    // scrollers would not be counted.
    EXPECT_EQ(posted, 2); // press and release
    NotificationCenter::defaultCenter().removeObserver(token);

    TVKPersistentScrollerScrollView view;
    // Asking for another style is ignored: the style stays 0 and the scroll bar stays on.
    view.setScrollerStyle(1);
    EXPECT_EQ(view.scrollerStyle(), 0);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(BaseViews, LoadViewOfClassFromARegisteredInterfaceFile) {
    EXPECT_EQ(TVKViewExtensions::com_qz_tarvik_loadViewOfClass("QWidget", QString()), nullptr);
    // The function supplies the views on request, and the class name then picks one: asking for
    // QFrame gives the second, not the plain QWidget ahead of it.
    TVKViewExtensions::registerInterfaceFile(QStringLiteral("TwoViews"), [] {
        return std::vector<QWidget *>{new QWidget, new QFrame};
    });
    std::unique_ptr<QWidget> frame(TVKViewExtensions::com_qz_tarvik_loadViewOfClass("QFrame", QStringLiteral("TwoViews")));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->inherits("QFrame"));
    std::unique_ptr<QWidget> any(TVKViewExtensions::com_qz_tarvik_loadViewOfClass("", QStringLiteral("TwoViews")));
    ASSERT_TRUE(any);
    EXPECT_FALSE(any->inherits("QFrame"));
}

} // namespace
