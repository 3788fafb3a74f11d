// The segmented tabs, the radio matrix, the popover-opening button and the small cells: shapes,
// drawn outlines, key segment, hover per segment and per cell (as drawn), clicks outside the pop-up-like content, the
// pressed look an image button may refuse, and the layout rules of the text variants.
#include "controls/TVKCellImages.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKDisplayPopoverButtonCell.h"
#include "controls/TVKFixedLegacyLayoutTextField.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKMouseHoverFlatCellButton.h"
#include "controls/TVKMouseHoverMatrix.h"
#include "controls/TVKMouseHoverSegmentControl.h"
#include "controls/TVKNotHighlightedButtonCell.h"
#include "controls/TVKRoundButtonCell.h"
#include "controls/TVKTextFieldCell.h"
#include "controls/TVKVerticallyCenteredTextFieldCell.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pravon;

namespace {


// Delivers the event synchronously, so the caller can check the effect on its next line. Enter
// needs its own branch because Qt's enter handlers receive a QEnterEvent with positions, which a
// plain QEvent of that type would not carry.
void send(QWidget *widget, QEvent::Type type) {
    if (type == QEvent::Enter) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &enter);
        return;
    }
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

// A move with no button held, delivered directly to the widget. The real pointer stays where it
// is, so the result does not depend on the desktop.
void moveTo(QWidget *widget, QPoint point) {
    QMouseEvent move(QEvent::MouseMove, QPointF(point), widget->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Tests corners by containment: a point 0.3 in from both edges is inside a square corner but
// outside a rounded one. Each segment gets the same 40 by 20 frame, so only its index can change
// the shape.
TEST(SegmentedCell, OnlyTheOuterSegmentsHaveRoundedCorners) {
    TVKSegmentedButtonCell cell;
    cell.setLabels({"Print", "Scan", "Fax"});
    const QRectF rect(0, 0, 40, 20);
    // A point just inside a corner lies outside a rounded corner.
    const QPointF topLeft(0.3, 0.3), topRight(39.7, 0.3);
    struct Case {
        int segment;
        bool roundLeft, roundRight;
    };
    for (const Case c : {Case{0, true, false}, Case{1, false, false}, Case{2, false, true}}) {
        const QPainterPath path = cell.borderPathForFrame(rect, c.segment);
        EXPECT_EQ(!path.contains(topLeft), c.roundLeft) << c.segment;
        EXPECT_EQ(!path.contains(topRight), c.roundRight) << c.segment;
    }
    // A lone segment is both first and last, and is shaped like the last: rounded on the right,
    // square on the left.
    TVKSegmentedButtonCell single;
    single.setLabels({"Only"});
    EXPECT_TRUE(single.borderPathForFrame(rect, 0).contains(topLeft)) << "one segment: left corners square";
    EXPECT_FALSE(single.borderPathForFrame(rect, 0).contains(topRight));
}

// Neighbouring segments share an edge, so the order of drawing decides its colour. The first pass
// looks only at the two shared edges; the second adds a hovered segment and compares every kind of
// outline with its exact colour.
TEST(SegmentedCell, TheSelectedOutlineIsDrawnOverItsNeighbours) {
    TVKSegmentedButtonCell cell;
    cell.setLabels({"A", "B", "C"});
    cell.setSelectedSegment(1);
    QImage image(304, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(0, 0, 304, 30), false);
    painter.end();
    // The edges between segments 0|1 and 1|2 lie at x 102 and 202: blue, not grey.
    for (int x : {102, 202}) {
        const QColor edge = image.pixelColor(x, 15);
        // Grey has equal blue and red, a difference of 0, while the link blue (0, 125, 186) gives
        // 186. Even a line blended half with white, about (127, 190, 220), still gives 93, so 60
        // separates the two.
        EXPECT_GT(edge.blue() - edge.red(), 60) << "x " << x << ": " << edge.name().toStdString();
    }
    // The outlines as drawn: the selected segment's in the link blue, one under the mouse in the
    // hover grey, the others in the light grey.
    cell.setCom_qz_tarvik_segmentUnderMouse(2);
    // Two pixels larger each way than the frame, which leaves room for the half-pixel shift.
    QImage hovered(306, 32, QImage::Format_ARGB32);
    hovered.fill(Qt::white);
    QPainter hoverPainter(&hovered);
    // Half a pixel in, so that the outlines (2 points inside the frame, segments 100 wide) fall on
    // whole pixels: x 2, 102, 202 and 302, y 2.
    cell.drawWithFrame(hoverPainter, QRectF(0.5, 0.5, 304, 30), false);
    hoverPainter.end();
    struct Edge {
        const char *name;
        QRect area;
        QColor colour;
    };
    // Each area is three pixels across, centred on its line, so x 2 is looked for in 1 to 3. The
    // edge at x 202 belongs to both the selected segment 1 and the hovered segment 2; expecting
    // blue there means selection wins over hover.
    const Edge edges[] = {
        {"left edge of the first segment", QRect(1, 12, 3, 6), QColor(204, 204, 204)},
        {"right edge of the hovered last segment", QRect(301, 12, 3, 6), QColor(118, 118, 118)},
        {"selected middle segment's left edge", QRect(101, 12, 3, 6), QColor(0, 125, 186)},
        {"selected middle segment's right edge", QRect(201, 12, 3, 6), QColor(0, 125, 186)},
        {"selected middle segment's top", QRect(140, 1, 20, 3), QColor(0, 125, 186)},
        {"first segment's top", QRect(40, 1, 20, 3), QColor(204, 204, 204)},
    };
    for (const Edge &edge : edges) {
        const QColor drawn = test::inkColour(hovered, edge.area);
        EXPECT_TRUE(test::coloursNear(drawn, edge.colour, 12)) << edge.name << ": " << drawn.name().toStdString();
    }
}

// The key segment is the one the keyboard would choose. It is -1 until something is selected, then
// starts from the selection and moves in a ring: with three labels, 2 goes forward to 0 and back
// to 2.
TEST(SegmentedCell, TheKeySegmentWrapsAndFollowsTheSelection) {
    TVKSegmentedButtonCell cell;
    cell.setLabels({"A", "B", "C"});
    EXPECT_EQ(cell.com_qz_tarvik_keySegment(), -1);
    cell.setSelectedSegment(2);
    EXPECT_EQ(cell.com_qz_tarvik_keySegment(), 2);
    cell.makeNextSegmentKey();
    EXPECT_EQ(cell.com_qz_tarvik_keySegment(), 0) << "forward from the last goes to the first";
    cell.makePreviousSegmentKey();
    EXPECT_EQ(cell.com_qz_tarvik_keySegment(), 2) << "back from the first goes to the last";
}

TEST(SegmentControl, HoverPerSegmentAndKeyboard) {
    QWidget window;
    auto *control = new TVKMouseHoverSegmentControl(&window);
    control->setLabels({"Print", "Scan", "Fax"});
    control->setSelectedSegment(0);
    control->setGeometry(10, 10, 300, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    // At 300 wide each segment takes about 100, so x 150 is in the middle one and x 250 in the
    // last.
    moveTo(control, QPoint(150, 15));
    EXPECT_EQ(control->cell()->com_qz_tarvik_segmentUnderMouse(), 1);
    moveTo(control, QPoint(250, 15));
    EXPECT_EQ(control->cell()->com_qz_tarvik_segmentUnderMouse(), 2);
    send(control, QEvent::Leave);
    EXPECT_EQ(control->cell()->com_qz_tarvik_segmentUnderMouse(), -1) << "leaving passes -1";

    QSignalSpy selected(control, &TVKMouseHoverSegmentControl::segmentSelected);
    control->setFocus();
    // Left moves the key segment from 0 round to 2, and Space then selects it. The two keys
    // together give one signal, so moving the key and choosing it do not each report a selection.
    QTest::keyClick(control, Qt::Key_Left);
    QTest::keyClick(control, Qt::Key_Space);
    EXPECT_EQ(control->selectedSegment(), 2);
    ASSERT_EQ(selected.count(), 1);
    // The accessible description has to follow the selection, since that is how a screen reader
    // learns the chosen label.
    EXPECT_EQ(control->accessibleDescription(), QStringLiteral("Fax"));
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(control->selectedSegment(), 1);
}

TEST(RadioMatrix, TheCellUnderThePointerShowsItsHoverImage) {
    QWidget window;
    auto *matrix = new TVKMouseHoverMatrix(&window);
    auto *wifi = matrix->addCell(QStringLiteral("Wi-Fi"), 0, 0);
    auto *usb = matrix->addCell(QStringLiteral("USB"), 1, 0);
    matrix->setGeometry(0, 0, 200, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    // The radio image each cell draws (on white, without the window's background).
    const auto shownImage = [](TVKQZStyleRadioButton *cell) {
        // Rendered at the cell's own size, then cut to the image's frame. toAlignedRect() rounds
        // that frame outwards to whole pixels, so no edge of the image is lost. The answer is the
        // name of the closest of the three candidates.
        QImage image(cell->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        cell->render(&image, {}, {}, QWidget::DrawChildren);
        return test::nearestKitImage(image, cell->cell()->currentImageFrame().toAlignedRect(),
                                     {"RadioButtonUnselected", "RadioButtonUnselectedHover", "RadioButtonSelected"});
    };
    send(wifi, QEvent::Enter);
    EXPECT_EQ(shownImage(wifi), QStringLiteral("RadioButtonUnselectedHover"));
    EXPECT_EQ(shownImage(usb), QStringLiteral("RadioButtonUnselected"));
    // Wi-Fi gets no leave event here, so its hover image can only go away if entering USB clears
    // it.
    send(usb, QEvent::Enter);
    EXPECT_EQ(shownImage(wifi), QStringLiteral("RadioButtonUnselected")) << "only one cell is under the pointer";
    EXPECT_EQ(shownImage(usb), QStringLiteral("RadioButtonUnselectedHover"));
    // Sent to the matrix and not to a cell: the matrix has to pass the loss of the active window
    // on to its cells.
    send(matrix, QEvent::WindowDeactivate);
    EXPECT_EQ(shownImage(usb), QStringLiteral("RadioButtonUnselected")) << "resigning turns every cell off";
    usb->click();
    EXPECT_EQ(matrix->selectedIndex(), 1);
    // Checking one cell must uncheck the other, as in any radio group.
    wifi->click();
    EXPECT_FALSE(usb->isChecked());
}

TEST(PopoverButton, AClickOutsideThePopUpLikeContentIsNotTaken) {
    QWidget window;
    auto *button = new TVKMouseHoverFlatCellButton(std::make_unique<TVKDisplayPopoverButtonCell>(), &window);
    button->setText(QStringLiteral("Home network"));
    button->setGeometry(0, 0, 400, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    // The cast relies on the button having been built with a cell of this class.
    auto *cell = static_cast<TVKDisplayPopoverButtonCell *>(button->syncedCell());
    // The content must be narrower than the 400-wide button, or there would be no outside to click
    // on, yet wider than its bare text. A click at x 3 then falls beside it and one at x 200 lands
    // on it.
    const qreal width = cell->preferredWidth(QRectF(0, 0, 400, 40));
    EXPECT_LT(width, 400);
    EXPECT_GT(width, QFontMetricsF(button->font()).horizontalAdvance(button->text()));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 20));
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(SmallCells, AnImageButtonMayRefuseThePressedLook) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    TVKNotHighlightedButtonCell cell;
    // Highlighted before any image is set, so what differs below comes only from the second
    // argument of setImage().
    cell.setHighlighted(true);
    cell.setImage(image, false);
    EXPECT_EQ(cell.shownImage(), image);
    // Leaving out the second argument allows the pressed look again, even after an earlier
    // refusal. White then darkens to 204, four fifths of 255.
    cell.setImage(image);
    EXPECT_TRUE(cell.canBecomeHighlighted());
    EXPECT_EQ(cell.shownImage().pixelColor(1, 1), QColor(204, 204, 204));

    // A 24-wide oval centred in 30 starts at (30 - 24) / 2 = 3. With 1.0 as the second argument
    // the origin moves a further half to 3.5; with 2.0 it stays at 3.
    EXPECT_EQ(TVKRoundButtonCell::focusOvalRect(QRectF(0, 0, 30, 30), 1.0), QRectF(3.5, 3.5, 24, 24));
    EXPECT_EQ(TVKRoundButtonCell::focusOvalRect(QRectF(0, 0, 30, 30), 2.0), QRectF(3, 3, 24, 24));
}

TEST(TextVariants, LayoutRules) {
    // The descent is rounded up to a whole number first, so the extra half for 4 is added to an
    // integer.
    const qreal descent = std::ceil(QFontMetricsF(TVKFontsCollection::sharedCollection().textFieldFont()).descent());
    EXPECT_EQ(TVKFixedLegacyLayoutTextField::com_qz_recalculateBaselineOffsetFromBottom(3), descent);
    EXPECT_EQ(TVKFixedLegacyLayoutTextField::com_qz_recalculateBaselineOffsetFromBottom(4), descent + 0.5);
    // Only the left and right insets change, from 5 to 3, when the second argument is 2; top and
    // bottom keep their 1.
    EXPECT_EQ(TVKFixedLegacyLayoutTextField::alignmentRectInsets(QMarginsF(5, 1, 5, 1), 2), QMarginsF(3, 1, 3, 1));
    EXPECT_EQ(TVKFixedLegacyLayoutTextField::alignmentRectInsets(QMarginsF(5, 1, 5, 1), 3), QMarginsF(5, 1, 5, 1));

    // The spare height is split evenly: (40 - 20) / 2 puts the title at y 10. With nothing to
    // spare it stays at 0.
    EXPECT_EQ(TVKVerticallyCenteredTextFieldCell::titleRectForBounds(QRectF(0, 0, 100, 40), 20), QRectF(0, 10, 100, 20));
    EXPECT_EQ(TVKVerticallyCenteredTextFieldCell::titleRectForBounds(QRectF(0, 0, 100, 20), 20), QRectF(0, 0, 100, 20));

    const QFont font = TVKFontsCollection::sharedCollection().descriptionRegularFont();
    const QString text = QStringLiteral("The printer is now on your network and ready to print from this computer.");
    TVKTextFieldCell cell;
    // Measured before awakeWithControlWidth(), because from then on the cell keeps to 150 even
    // when offered 2000. The same text must then come out taller.
    const QSizeF wide = cell.cellSizeForBounds(QSizeF(2000, 100), text, font);
    cell.awakeWithControlWidth(150);
    const QSizeF fixed = cell.cellSizeForBounds(QSizeF(2000, 100), text, font);
    EXPECT_LE(fixed.width(), 150);
    EXPECT_GT(fixed.height(), wide.height()) << "the preferred width wraps the text";
}

} // namespace
