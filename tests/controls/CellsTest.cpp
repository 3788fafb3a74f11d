// The cells as drawn in each state (images, fills, borders, text colours, read from the drawn
// pixels), their size rules, the pressed look of the state images, and the invalid border.
#include "controls/TVKButtonAccessibility.h"
#include "controls/TVKCellImages.h"
#include "controls/TVKCheckboxCell.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFlatButtonCell.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKLightFlatButtonCell.h"
#include "controls/TVKMouseHoverFlatCellCheckbox.h"
#include "controls/TVKMouseHoverFlatCellSecondaryButton.h"
#include "controls/TVKMouseHoverSearchField.h"
#include "controls/TVKQZStyleCheckboxCell.h"
#include "controls/TVKQZStyleRadioButton.h"
#include "controls/TVKQZStyleRadioButtonCell.h"
#include "controls/TVKQZStyleTextField.h"
#include "controls/TVKRoundButtonCell.h"
#include "controls/TVKSearchFieldCell.h"
#include "controls/TVKSecureTextField.h"
#include "controls/TVKTextFieldCellDrawing.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace pravon;

namespace {

// The bounding box of the pixels of `image` that differ from `background`.
QRect inkBounds(const QImage &image, QRgb background) {
    // Format_RGB32 makes every pixel opaque, so pixel() returns values of the form 0xffRRGGBB. The
    // background has to be opaque as well, as qRgb gives it, or no pixel would equal it.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // The rectangle starts null and grows by one pixel at a time. An image that is all background
    // leaves it null, which callers can test with isEmpty().
    QRect bounds;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The cell drawn on white into a frame of `size`, `offset` pixels in (half a pixel puts hairlines
// on whole integral coordinates onto whole pixels).
QImage drawnCell(TVKButtonCell &cell, QSize size, qreal offset = 0) {
    // The image has the cell's nominal size even when the frame is shifted, so with an offset of
    // 0.5 the right and bottom edges of the frame lie half a pixel outside it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(QPointF(offset, offset), QSizeF(size)));
    return image;
}

// The widget drawn on white (without its window's background).
QImage drawnWidget(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // DrawChildren without DrawWindowBackground keeps the white fill wherever the widget itself
    // paints nothing, so samples taken against white stay meaningful.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

void pointerEnters(QWidget *widget) {
    // The event carries the same point in local, window and global coordinates. sendEvent delivers
    // it before returning, so the hover state can be checked right after this call.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

// The colours the cells are drawn in.
const QColor black(0, 0, 0), red(255, 0, 0), white(255, 255, 255), lightGrey(204, 204, 204),
    grey(118, 118, 118);

// The candidates for matching a drawn checkbox. All six are offered in each case, so a wrong
// choice among enabled, hover and state shows up as another name.
const QStringList checkboxImages{"Checkbox_Checked_Hover",    "Checkbox_Unchecked_Hover",
                                 "Checkbox_Checked_Enabled",  "Checkbox_Unchecked_Enabled",
                                 "Checkbox_Checked_Disabled", "Checkbox_Unchecked_Disabled"};
// The candidates for matching a drawn radio button. There is no hover image for the selected
// state, and the invalid image exists only for an unselected button.
const QStringList radioImages{"RadioButtonSelected",           "RadioButtonUnselected",
                              "RadioButtonUnselectedHover",    "RadioButtonSelectedDisabled",
                              "RadioButtonUnselectedDisabled", "RadioButtonInvalid"};

TEST(FlatButtonCell, TheSecondaryButtonsTitleStaysInsideItsBar) {
    // The bar of a 26-point button is 16 points high (5 points around it); the title is white.
    for (const QString &title :
         {QStringLiteral("Continue"), QStringLiteral("A much longer title than the button")}) {
        SCOPED_TRACE(title.toStdString());
        TVKMouseHoverFlatCellSecondaryButton button;
        button.setText(title);
        // The height comes from the size hint, but the width is fixed at 160, so the long title
        // cannot make room for itself and has to be kept inside the bar.
        button.resize(160, button.sizeHint().height());
        ASSERT_EQ(button.height(), 26);
        QImage image(button.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        button.render(&image, {}, {}, QWidget::DrawChildren); // on black: no window background
        test::writeScreenshot(&button, QStringLiteral("controls-secondary-button"));
        // 5 points off each side of a 160 by 26 button: 160 - 10 = 150 wide and 26 - 10 = 16 high.
        const QRect bar(5, 5, 150, 16);
        // A pixel counts as title when its lightness is above 200. The black surroundings have
        // lightness 0, so only light ink can be counted as outside the bar.
        int whiteOutside = 0, whiteInside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)).lightness() > 200)
                    (bar.contains(x, y) ? whiteInside : whiteOutside)++;
        // Without this check a title that was not drawn at all would also leave no white outside
        // the bar and pass.
        EXPECT_GT(whiteInside, 10) << "the title is drawn";
        EXPECT_EQ(whiteOutside, 0) << "the title spills out of the bar";
    }
}

TEST(RoundButtonCell, DrawsACircleInAnyFrame) {
    struct FrameCase {
        QSize frame;
    };
    // A square, a wide and a tall frame. A circle fitted to the frame's own proportions would come
    // out as an oval in the last two.
    for (const FrameCase &c : {FrameCase{{40, 40}}, FrameCase{{80, 40}}, FrameCase{{40, 70}}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.frame.width()).arg(c.frame.height()).toStdString());
        TVKRoundButtonCell cell;
        QImage image(c.frame, QImage::Format_RGB32);
        // Black is used here instead of the white of drawnCell, and the same black is what
        // inkBounds takes as the background below.
        image.fill(Qt::black);
        {
            // The block ends the painter before the pixels are read.
            QPainter painter(&image);
            cell.drawWithFrame(painter, QRectF(QPointF(0, 0), QSizeF(c.frame)));
        }
        const QRect ink = inkBounds(image, qRgb(0, 0, 0));
        ASSERT_FALSE(ink.isEmpty());
        // One pixel of difference is allowed, because antialiased edges may touch one more column
        // or row on one side.
        EXPECT_LE(std::abs(ink.width() - ink.height()), 1)
            << "an oval of " << ink.width() << " x " << ink.height();
        // QRect::center() rounds down for even sizes (a width of 80 gives 39), so the centres are
        // compared within one pixel.
        EXPECT_LE(std::abs(ink.center().x() - image.rect().center().x()), 1) << "centred";
    }
}

// The fill is chosen in the order enabled, kind, hover. A disabled cell is light grey whatever
// else is set; kind 1 gives the grey pair; no kind, or another one such as 7, gives the blue pair.
// So enabled, hovered and kind 7 ends at the blue hover colour, while disabled, hovered and kind 1
// ends at light grey.
TEST(FlatButtonCell, DrawnFillAndTitleByEnabledHoverAndKind) {
    const QColor blue(0, 150, 214), blueHover(0, 102, 153), greyHover(90, 90, 90);
    struct Case {
        bool enabled, hovered;
        std::optional<int> kind;
        QColor fill;
    };
    const Case cases[] = {
        {true, false, std::nullopt, blue},
        {true, true, std::nullopt, blueHover},
        {true, false, 1, grey},
        {true, true, 1, greyHover},
        {true, true, 7, blueHover},
        {false, true, 1, lightGrey},
        {false, false, std::nullopt, lightGrey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", hovered " << c.hovered << ", kind "
                                        << c.kind.value_or(-1));
        // Each case gets a new cell, so no hover or kind is left over from the case before.
        TVKFlatButtonCell cell;
        cell.setTitle(QStringLiteral("OK"));
        cell.setEnabled(c.enabled);
        cell.setCom_qz_tarvik_mouseInside(c.hovered);
        cell.setCom_qz_tarvik_buttonKind(c.kind);
        const QImage image = drawnCell(cell, QSize(120, 40));
        // The point (10, 20) is at half height, inside the bar and left of the area where the
        // title is looked for.
        EXPECT_EQ(image.pixelColor(10, 20).name().toStdString(), c.fill.name().toStdString()) << "the fill";
        // The fill is given as the background, because the title lies on the bar and not on the
        // white of the image.
        const QColor title = test::inkColour(image, QRect(40, 8, 40, 24), c.fill);
        EXPECT_TRUE(test::coloursNear(title, white, 10))
            << "the title is drawn white, not " << title.name().toStdString();
    }
    // The light button: a blue outline (5 points in) and a dark blue title, the same under the mouse.
    TVKLightFlatButtonCell light;
    light.setTitle(QStringLiteral("Skip"));
    // With the offset, an outline 5 points in runs at 5.5, the middle of pixel column 5, so it is
    // drawn in one full colour instead of being spread over two columns.
    const QImage plain = drawnCell(light, QSize(120, 40), 0.5);
    light.setCom_qz_tarvik_mouseInside(true);
    EXPECT_EQ(drawnCell(light, QSize(120, 40), 0.5), plain) << "the light button ignores hover";
    // Columns 0 to 7 and rows 15 to 24 hold only the left side of the outline, away from the
    // corners and the title.
    const QColor outline = test::inkColour(plain, QRect(0, 15, 8, 10));
    EXPECT_TRUE(test::coloursNear(outline, blue, 12)) << "outline " << outline.name().toStdString();
    const QColor title = test::inkColour(plain, QRect(40, 8, 40, 24));
    EXPECT_TRUE(test::coloursNear(title, QColor(0, 60, 84), 20)) << title.name().toStdString();
}

TEST(FlatButtonCell, WidthIsAtLeast100And44WiderThanTheTitle) {
    TVKFlatButtonCell cell;
    // The font is set before anything is measured, because the expected width below is computed
    // from the cell's own font.
    cell.setFont(TVKFontsCollection::sharedCollection().navigationButtonsFont());
    cell.setTitle(QStringLiteral("OK"));
    // A title as short as "OK" plus 44 stays under 100, so the minimum decides.
    EXPECT_EQ(cell.cellSize().width(), 100.0);
    cell.setTitle(QStringLiteral("Continue with the installation of the software"));
    // The title's width is rounded up to a whole point before the 44 are added, and the expected
    // value has to round in the same way to be equal.
    const qreal title = std::ceil(QFontMetricsF(cell.font()).horizontalAdvance(cell.title()));
    EXPECT_EQ(cell.cellSize().width(), title + 44.0);
}

TEST(FlatButtonCell, APressedButtonIsDarkenedOverFillAndTitle) {
    TVKFlatButtonCell cell;
    QImage plain(120, 40, QImage::Format_ARGB32);
    // The two images share their pixels only until the first fill, which detaches them, so drawing
    // into one leaves the other alone.
    QImage pressed = plain;
    for (auto [image, down] : {std::pair{&plain, false}, std::pair{&pressed, true}}) {
        // Transparent instead of white, so that what is read at the sample point comes from the
        // cell alone.
        image->fill(Qt::transparent);
        cell.setHighlighted(down);
        QPainter painter(image);
        cell.drawWithFrame(painter, QRectF(0, 0, 120, 40));
    }
    const QColor fill = plain.pixelColor(10, 20);
    const QColor dark = pressed.pixelColor(10, 20);
    // rgb() leaves the alpha out, so only the colour itself is compared.
    EXPECT_EQ(fill.rgb(), controlColours().backgroundBlueColor().rgb());
    // Pressing keeps 70 percent of each channel: a blue of 214 becomes about 150 and a green of
    // 150 becomes 105. The tolerance of 2 covers rounding while blending.
    EXPECT_NEAR(dark.red(), fill.red() * 0.7, 2);
    EXPECT_NEAR(dark.green(), fill.green() * 0.7, 2);
    EXPECT_NEAR(dark.blue(), fill.blue() * 0.7, 2);
}

// Enabled is looked at first, then hover, then the state. A disabled checkbox under the mouse
// still shows its disabled image, and only state 1 counts as checked: the mixed state -1 is drawn
// unchecked.
TEST(CheckboxCell, DrawsTheImageOfItsEnabledHoverAndState) {
    struct Case {
        bool enabled, hovered;
        int state;
        const char *image;
    };
    const Case cases[] = {
        {true, true, 1, "Checkbox_Checked_Hover"},        {true, true, 0, "Checkbox_Unchecked_Hover"},
        {true, false, 1, "Checkbox_Checked_Enabled"},     {true, false, 0, "Checkbox_Unchecked_Enabled"},
        {true, false, -1, "Checkbox_Unchecked_Enabled"},  {false, true, 1, "Checkbox_Checked_Disabled"},
        {false, false, 0, "Checkbox_Unchecked_Disabled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        // Checked before drawing, so a missing resource is reported as such and not as a wrong
        // choice of image.
        ASSERT_FALSE(TVKCellImages::imageNamed(QLatin1String(c.image)).isNull()) << "a resource";
        TVKCheckboxCell cell;
        cell.setEnabled(c.enabled);
        cell.setCom_qz_tarvik_mouseInside(c.hovered);
        cell.setState(c.state);
        const QImage image = drawnCell(cell, QSize(26, 26));
        EXPECT_EQ(test::nearestKitImage(image, cell.currentImageFrame().toAlignedRect(), checkboxImages),
                  QLatin1String(c.image));
    }
}

// The choice runs in this order: disabled, then selected, then hover, then invalid. An enabled,
// unselected, invalid button shows the hover image under the mouse and the invalid image
// otherwise, and only in the styled cell; a selected one shows neither. State -1 is treated as
// unselected.
TEST(RadioButtonCell, DrawsTheImageOfItsEnabledHoverStateAndInvalidValue) {
    struct Case {
        bool enabled, hovered;
        int state;
        bool invalid;
        const char *image;
        const char *styledImage;
    };
    const Case cases[] = {
        {false, true, 1, true, "RadioButtonSelectedDisabled", "RadioButtonSelectedDisabled"},
        {false, false, 0, true, "RadioButtonUnselectedDisabled", "RadioButtonUnselectedDisabled"},
        {true, true, 1, true, "RadioButtonSelected", "RadioButtonSelected"},
        {true, true, 0, false, "RadioButtonUnselectedHover", "RadioButtonUnselectedHover"},
        {true, true, 0, true, "RadioButtonUnselectedHover", "RadioButtonUnselectedHover"},
        {true, false, 0, false, "RadioButtonUnselected", "RadioButtonUnselected"},
        {true, false, 0, true, "RadioButtonUnselected", "RadioButtonInvalid"},
        {true, false, -1, true, "RadioButtonUnselected", "RadioButtonInvalid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", hovered " << c.hovered << ", state "
                                        << c.state << ", invalid " << c.invalid);
        TVKRadioButtonCell plain;
        TVKQZStyleRadioButtonCell styled;
        // The cast gives both list elements the same pointer type; a braced list in a range-based
        // for cannot be deduced from two different ones.
        for (TVKRadioButtonCell *cell : {&plain, static_cast<TVKRadioButtonCell *>(&styled)}) {
            cell->setEnabled(c.enabled);
            cell->setCom_qz_tarvik_mouseInside(c.hovered);
            cell->setState(c.state);
        }
        // Only the styled cell is given the invalid value, so the plain one shows what the same
        // settings look like without it.
        styled.com_qz_tarvik_setHighlightedForInvalidValue(c.invalid);
        const QImage plainImage = drawnCell(plain, QSize(26, 26));
        const QImage styledImage = drawnCell(styled, QSize(26, 26));
        EXPECT_EQ(test::nearestKitImage(plainImage, plain.currentImageFrame().toAlignedRect(), radioImages),
                  QLatin1String(c.image));
        EXPECT_EQ(test::nearestKitImage(styledImage, styled.currentImageFrame().toAlignedRect(), radioImages),
                  QLatin1String(c.styledImage));
    }
}

// Invalid turns only the radio button's title red; the checkbox is not given the flag and stays
// black. Being disabled wins over invalid, and the focus changes neither colour.
TEST(CheckAndRadioCells, DrawnTitleColourByEnabledFocusAndInvalidValue) {
    struct Case {
        bool enabled, focus, invalid;
        QColor checkbox, radio;
    };
    const Case cases[] = {
        {true, false, false, black, black},         {true, false, true, black, red},
        {false, true, false, black, black},         {false, true, true, black, red},
        {false, false, true, lightGrey, lightGrey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "enabled " << c.enabled << ", focus " << c.focus << ", invalid " << c.invalid);
        TVKQZStyleCheckboxCell checkbox;
        TVKQZStyleRadioButtonCell radio;
        for (TVKButtonCell *cell :
             {static_cast<TVKButtonCell *>(&checkbox), static_cast<TVKButtonCell *>(&radio)}) {
            cell->setTitle(QStringLiteral("Wi-Fi"));
            cell->setEnabled(c.enabled);
            cell->setShowsFirstResponder(c.focus);
        }
        radio.com_qz_tarvik_setHighlightedForInvalidValue(c.invalid);
        // The titles, right of the images and their focus rings.
        const QColor checkboxTitle =
            test::inkColour(drawnCell(checkbox, QSize(140, 26)), QRect(34, 0, 106, 26));
        // The sampled area starts at 30 here and at 34 for the checkbox, and both reach the right
        // edge at 140.
        const QColor radioTitle = test::inkColour(drawnCell(radio, QSize(140, 26)), QRect(30, 0, 110, 26));
        // The tolerance is wide because thin antialiased strokes may not reach the full text
        // colour in any pixel.
        EXPECT_TRUE(test::coloursNear(checkboxTitle, c.checkbox, 30)) << checkboxTitle.name().toStdString();
        EXPECT_TRUE(test::coloursNear(radioTitle, c.radio, 30)) << radioTitle.name().toStdString();
    }
}

TEST(CheckAndRadioCells, SizeRules) {
    TVKQZStyleCheckboxCell checkbox;
    EXPECT_EQ(checkbox.cellSize(), QSizeF(26, 26)) << "without a title at least 26 by 26";
    checkbox.setTitle(QStringLiteral("I accept the agreements"));
    const QSizeF plain = checkbox.adjustIntrinsicContentSize(QSizeF(0, 0));
    EXPECT_EQ(plain.width(), 26.0);
    // The title adds 11 + 4 to the width, 100 + 15 = 115, and the height of 16 is raised to the
    // minimum of 26.
    EXPECT_EQ(checkbox.adjustIntrinsicContentSize(QSizeF(100, 16)), QSizeF(100 + 11 + 4, 26));
    TVKQZStyleRadioButtonCell radio;
    radio.setTitle(QStringLiteral("Wi-Fi"));
    // The radio button adds the same 15 points: 60 + 15 = 75.
    EXPECT_EQ(radio.adjustIntrinsicContentSize(QSizeF(60, 16)), QSizeF(75, 26));
    // Only the left margin changes, by 4 points: 1 becomes 5, while top, right and bottom pass
    // through.
    EXPECT_EQ(TVKCheckboxCell::adjustAlignmentRectInsets(QMarginsF(1, 2, 3, 4)), QMarginsF(5, 2, 3, 4));
}

// Images keep 80 percent of each channel when pressed, unlike the 70 percent of a pressed flat
// button: white 255 becomes 204 and a blue of 214 about 171. The darkening has to respect alpha,
// or the empty area around an image would turn into a dark box.
TEST(CellImages, ThePressedImageDarkensOnlyPaintedPixels) {
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, Qt::white);
    image.setPixelColor(1, 0, QColor(0, 150, 214));
    const QImage pressed = TVKCellImages::highlightedImageWithImage(image);
    EXPECT_EQ(pressed.pixelColor(0, 0), QColor(204, 204, 204));
    EXPECT_NEAR(pressed.pixelColor(1, 0).blue(), 214 * 0.8, 1);
    EXPECT_EQ(pressed.pixelColor(2, 0).alpha(), 0) << "transparent pixels stay transparent";
}

// Disabled wins over invalid, and invalid wins over hover. A disabled invalid field is therefore
// grey on light grey with no red, and an invalid field under the mouse keeps its red border.
TEST(TextFieldCell, DrawnBorderTextAndBackgroundByEnabledInvalidAndHover) {
    struct Case {
        const char *name;
        bool enabled, invalid, hover;
        QColor border, text, background;
    };
    const Case cases[] = {
        {"plain", true, false, false, lightGrey, black, white},
        {"under the mouse", true, false, true, grey, black, white},
        {"invalid", true, true, false, red, red, white},
        {"invalid, under the mouse", true, true, true, red, red, white},
        {"disabled, invalid", false, true, false, grey, grey, lightGrey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Another field holds the focus (whose ring would cover the border).
        QWidget window;
        // The window owns both fields and deletes them with itself at the end of each case.
        auto *focused = new QLineEdit(&window);
        focused->setGeometry(0, 40, 200, 30);
        auto *field = new TVKQZStyleTextField(&window);
        field->setGeometry(0, 0, 200, 30);
        field->setText(QStringLiteral("12:34"));
        field->setEnabled(c.enabled);
        field->com_qz_kyto_setHighlightedForInvalidValue(c.invalid);
        // Focus asked for before the window is shown is kept and given once the window becomes
        // active. Without it the tested field could be the one to receive it.
        focused->setFocus();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
        ASSERT_FALSE(field->hasFocus());
        if (c.hover)
            pointerEnters(field); // as the pointer comes in: through the field's hover tracking
        const QImage image = field->grab().toImage();
        // The field is 200 by 30, so columns 0 and 199 at row 15 are the middle of its left and
        // right edges. Column 195 is inside the border and clear of the short text.
        EXPECT_EQ(image.pixelColor(0, 15).name().toStdString(), c.border.name().toStdString())
            << "left border";
        EXPECT_EQ(image.pixelColor(199, 15).name().toStdString(), c.border.name().toStdString())
            << "right border";
        EXPECT_EQ(image.pixelColor(195, 15).name().toStdString(), c.background.name().toStdString())
            << "background";
        // The area leaves out the border on the left, top and bottom, so a red or grey border
        // cannot be taken for the text's colour.
        const QColor text = test::inkColour(image, QRect(4, 3, 80, 24), c.background);
        EXPECT_TRUE(test::coloursNear(text, c.text, 30)) << "text " << text.name().toStdString();
    }
}

TEST(TextFieldCell, TextRectangleIsInsetOnlyInFieldsTallerThanOneLine) {
    const QFont font = com_qz_tarvik_textFieldCell::com_qz_tarvik_textFieldFont();
    const QFontMetricsF metrics(font);
    const qreal line = metrics.ascent() + metrics.descent();
    // Rounded down, the height is no more than one line, which is the case where the bounds come
    // back unchanged.
    const QRectF oneLine(0, 0, 200, std::floor(line));
    EXPECT_EQ(com_qz_tarvik_textFieldCell::com_qz_tarvik_drawingRectForBounds(oneLine, font), oneLine);
    const QRectF tall(0, 0, 200, 40);
    // 9 points go from each side, 200 - 18 = 182, and 2 from the top only, 40 - 2 = 38, so the
    // rectangle still ends at the bottom of the field.
    EXPECT_EQ(com_qz_tarvik_textFieldCell::com_qz_tarvik_drawingRectForBounds(tall, font),
              QRectF(9, 2, 182, 38));
}

TEST(TextFieldCell, AnInvalidFieldIsDrawnWithARedBorderAlsoWhileHovered) {
    TVKQZStyleTextField field;
    field.resize(200, 30);
    field.setText(QStringLiteral("12:34"));
    // Hover is set on the cell directly, so this test needs no visible window and no pointer
    // events.
    field.cell()->com_qz_tarvik_setMouseInside(true);
    field.com_qz_kyto_setHighlightedForInvalidValue(true);
    EXPECT_TRUE(field.com_qz_kyto_isHighlightedForInvalidValue());
    const QImage image = field.grab().toImage();
    EXPECT_EQ(image.pixel(0, 15), controlColours().errorIndicationColor().rgb()) << "left border";
    EXPECT_EQ(image.pixel(199, 15), controlColours().errorIndicationColor().rgb()) << "right border";
    EXPECT_EQ(image.pixel(195, 15), controlColours().backgroundWhiteColor().rgb()) << "white inside";

    field.com_qz_kyto_setHighlightedForInvalidValue(false);
    // Hover and invalid are kept apart: the mouse is still marked as inside, so clearing the
    // invalid state brings back the hover border and not the plain one.
    EXPECT_EQ(field.grab().toImage().pixel(0, 15), controlColours().borderHoverColor().rgb());
}

// The sizes are those of the test machine's system font (DejaVu Sans, which scripts/install-deps
// installs), and the field keeps a point of border above and below the text's line: the line is
// 1.164 em high (ascender 1901, descender 483 of 2048 units) at the point size in whole pixels at
// 96 dpi. So at 22 points, 13 points (17 px, a line of 19.8) fits and 14 (19 px, 22.1) does not;
// at 17, 9 (12 px, 14.0) fits and 10 (13 px, 15.1) does not; at 30, 18 (24 px, 27.9) fits and 19
// (25 px, 29.1) does not. A field too low for size 1 keeps the standard size.
TEST(SecureTextField, TakesTheLargestSystemFontThatFitsItsHeight) {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // QFontInfo names the font that is really used, while QFont::family() names only the one asked
    // for.
    if (QFontInfo(system).family() != QLatin1String("DejaVu Sans"))
        GTEST_SKIP() << "the expected sizes are DejaVu Sans's; the system font is "
                     << QFontInfo(system).family().toStdString();
    // The last two heights leave no room for any size. At 3 one point remains inside the borders,
    // and size 1 (1 px, a line of 1.16) is already too high; at 0.5 the remainder is negative.
    // Both expect the system font's own size.
    const struct {
        qreal height;
        int pointSize;
    } cases[] = {{22, 13}, {17, 9}, {30, 18}, {3, system.pointSize()}, {0.5, system.pointSize()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        const QFont font = TVKSecureTextField::com_qz_tarvik_preferredFontForHeight(c.height);
        EXPECT_EQ(font.pointSize(), c.pointSize);
        EXPECT_EQ(QFontInfo(font).family(), QFontInfo(system).family());
    }
    TVKSecureTextField field;
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    field.resize(200, 30);
    field.setText(QStringLiteral("secret"));
    field.com_qz_kyto_setHighlightedForInvalidValue(true);
    EXPECT_EQ(field.grab().toImage().pixelColor(0, 15).name().toStdString(), red.name().toStdString())
        << "an invalid secure field's border";
}

TEST(SearchField, DrawnFrameByHoverAndFocus) {
    ASSERT_FALSE(TVKCellImages::imageNamed(TVKSearchFieldCell::SearchImageName).isNull());
    QWidget window;
    auto *field = new TVKMouseHoverSearchField(&window);
    field->setGeometry(0, 0, 200, 26);
    // This field takes the focus first, so that the search field can be seen without it.
    auto *other = new QLineEdit(&window);
    other->setGeometry(0, 40, 200, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    window.activateWindow();
    // Activation is asynchronous, and a widget has the focus only in the active window, so the
    // focus checks below have to wait for it.
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &window; }, test::WaitLimitMs));
    other->setFocus();
    // Each call grabs the field anew and reads the middle of its left edge, so the same lambda
    // shows every later state.
    const auto frame = [field] { return field->grab().toImage().pixelColor(0, 13).name(); };
    EXPECT_EQ(frame(), lightGrey.name()) << "neither";
    pointerEnters(field);
    EXPECT_EQ(frame(), grey.name()) << "under the mouse";
    QEvent leave(QEvent::Leave);
    // Hover and focus give the same grey, so the pointer has to leave first; otherwise the last
    // check would pass without the focus having any effect.
    QApplication::sendEvent(field, &leave);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitFor([&] { return field->hasFocus(); }, test::WaitLimitMs));
    EXPECT_EQ(frame(), grey.name()) << "holding the focus";
}

TEST(CheckAndRadioButtons, KeyboardAndAccessibleRoles) {
    QWidget window;
    auto *checkbox = new TVKMouseHoverFlatCellCheckbox(&window);
    checkbox->setText(QStringLiteral("I accept"));
    checkbox->setGeometry(0, 0, 200, 26);
    auto *first = new TVKQZStyleRadioButton(&window);
    first->setText(QStringLiteral("Wi-Fi"));
    first->setGeometry(0, 30, 200, 26);
    auto *second = new TVKQZStyleRadioButton(&window);
    second->setText(QStringLiteral("USB"));
    second->setGeometry(0, 60, 200, 26);
    first->setChecked(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));

    checkbox->setFocus();
    QTest::keyClick(checkbox, Qt::Key_Space);
    EXPECT_TRUE(checkbox->isChecked());
    // The cell keeps a state of its own, and the key press on the widget has to reach it too.
    EXPECT_EQ(checkbox->syncedCell()->state(), TVKButtonCell::OnState);
    QTest::keyClick(checkbox, Qt::Key_Space);
    EXPECT_FALSE(checkbox->isChecked());

    // Arrow keys move among the radio buttons; space selects.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_TRUE(second->isChecked());
    // No button group is set up: the two buttons share a parent, and selecting one has to clear
    // the other.
    EXPECT_FALSE(first->isChecked());

    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface *checkboxAccess = QAccessible::queryAccessibleInterface(checkbox);
    ASSERT_NE(checkboxAccess, nullptr);
    EXPECT_EQ(checkboxAccess->role(), QAccessible::CheckBox);
    EXPECT_EQ(checkboxAccess->text(QAccessible::Name), QStringLiteral("I accept"));
    QAccessibleInterface *radioAccess = QAccessible::queryAccessibleInterface(second);
    ASSERT_NE(radioAccess, nullptr);
    EXPECT_EQ(radioAccess->role(), QAccessible::RadioButton);
    EXPECT_EQ(radioAccess->text(QAccessible::Name), QStringLiteral("USB"));
    // An accessibility title other than the visible one is what assistive technology reads.
    TVKButtonAccessibility::com_qz_tarvik_setAccessibilityTitle(second, QStringLiteral("Connect over USB"));
    EXPECT_EQ(TVKButtonAccessibility::com_qz_tarvik_accessibilityTitle(second),
              QStringLiteral("Connect over USB"));
    // The visible text is still "USB"; the interface is queried again and has to give the title
    // set above.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(second)->text(QAccessible::Name),
              QStringLiteral("Connect over USB"));
}

TEST(CheckAndRadioButtons, AnInvalidRadioButtonIsDrawnInvalid) {
    TVKQZStyleRadioButton button;
    button.setText(QStringLiteral("Wi-Fi"));
    button.com_qz_kyto_setHighlightedForInvalidValue(true);
    // The widget's invalid flag has to arrive in its cell, which is what picks the image and the
    // title colour.
    EXPECT_TRUE(button.cell()->com_qz_tarvik_isHighlightedForInvalidValue());
    EXPECT_EQ(button.sizeHint().height(), 26);
    button.resize(button.sizeHint());
    const QImage image = drawnWidget(button);
    const QRect imageFrame = button.cell()->currentImageFrame().toAlignedRect();
    EXPECT_EQ(test::nearestKitImage(image, imageFrame, radioImages), QStringLiteral("RadioButtonInvalid"));
    // Starting 6 pixels right of the image keeps the image's own pixels out of the title's colour.
    const QColor title =
        test::inkColour(image, QRect(imageFrame.right() + 6, 0, image.width(), image.height()));
    EXPECT_TRUE(test::coloursNear(title, red, 30)) << title.name().toStdString();
}

} // namespace
