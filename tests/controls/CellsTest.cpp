// The cells' state tables (images, fills, borders, text colours), their size rules, the pressed
// look of the state images, and the one visual rule worth rendering: the invalid border.
#include "controls/TVKButtonAccessibility.h"
#include "controls/TVKCellImages.h"
#include "controls/TVKCheckboxCell.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFlatButtonCell.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKLightFlatButtonCell.h"
#include "controls/TVKMouseHoverFlatCellSecondaryButton.h"
#include "controls/TVKMouseHoverFlatCellCheckbox.h"
#include "controls/TVKQZStyleCheckboxCell.h"
#include "controls/TVKQZStyleRadioButton.h"
#include "controls/TVKQZStyleRadioButtonCell.h"
#include "controls/TVKQZStyleTextField.h"
#include "controls/TVKRoundButtonCell.h"
#include "controls/TVKSearchFieldCell.h"
#include "controls/TVKSecureTextField.h"
#include "controls/TVKTextFieldCellDrawing.h"
#include "tests/controls/ControlsScreenshot.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace pravon;

namespace {

// The bounding box of the pixels of `image` that differ from `background`.
QRect inkBounds(const QImage &image, QRgb background) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QRect bounds;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(FlatButtonCell, TheSecondaryButtonsTitleStaysInsideItsBar) {
    // The bar of a 26-point button is 16 points high (5 points around it); the title is white.
    for (const QString &title : {QStringLiteral("Continue"), QStringLiteral("A much longer title than the button")}) {
        SCOPED_TRACE(title.toStdString());
        TVKMouseHoverFlatCellSecondaryButton button;
        button.setText(title);
        button.resize(160, button.sizeHint().height());
        ASSERT_EQ(button.height(), 26);
        QImage image(button.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        button.render(&image, {}, {}, QWidget::DrawChildren); // on black: no window background
        test::writeScreenshot(&button, QStringLiteral("controls-secondary-button"));
        const QRect bar(5, 5, 150, 16);
        int whiteOutside = 0, whiteInside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)).lightness() > 200)
                    (bar.contains(x, y) ? whiteInside : whiteOutside)++;
        EXPECT_GT(whiteInside, 10) << "the title is drawn";
        EXPECT_EQ(whiteOutside, 0) << "the title spills out of the bar";
    }
}

TEST(RoundButtonCell, DrawsACircleInAnyFrame) {
    struct FrameCase {
        QSize frame;
    };
    for (const FrameCase &c : {FrameCase{{40, 40}}, FrameCase{{80, 40}}, FrameCase{{40, 70}}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.frame.width()).arg(c.frame.height()).toStdString());
        TVKRoundButtonCell cell;
        QImage image(c.frame, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            cell.drawWithFrame(painter, QRectF(QPointF(0, 0), QSizeF(c.frame)));
        }
        const QRect ink = inkBounds(image, qRgb(0, 0, 0));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(std::abs(ink.width() - ink.height()), 1) << "an oval of " << ink.width() << " x " << ink.height();
        EXPECT_LE(std::abs(ink.center().x() - image.rect().center().x()), 1) << "centred";
    }
}

TEST(FlatButtonCell, FillByEnabledHoverAndKind) {
    struct Case {
        bool enabled, hovered;
        std::optional<int> kind;
        QColor fill;
    };
    const Case cases[] = {
        {true, false, std::nullopt, controlColours().backgroundBlueColor()},
        {true, true, std::nullopt, controlColours().backgroundBlueHoverColor()},
        {true, false, 1, controlColours().backgroundGrayColor()},
        {true, true, 1, controlColours().backgroundGrayHoverColor()},
        {true, true, 7, controlColours().backgroundBlueHoverColor()},
        {false, true, 1, controlColours().disabledBackgroundColor()},
        {false, false, std::nullopt, controlColours().disabledBackgroundColor()},
    };
    for (const Case &c : cases) {
        TVKFlatButtonCell cell;
        cell.setEnabled(c.enabled);
        cell.setCom_qz_tarvik_mouseInside(c.hovered);
        cell.setCom_qz_tarvik_buttonKind(c.kind);
        EXPECT_EQ(cell.fillColor(), c.fill) << c.enabled << c.hovered << c.kind.value_or(-1);
        EXPECT_EQ(cell.titleColor(), QColor(Qt::white));
    }
    TVKLightFlatButtonCell light;
    light.setCom_qz_tarvik_mouseInside(true);
    EXPECT_EQ(light.outlineColor(), QColor(0, 150, 214)) << "the light button ignores hover";
    EXPECT_EQ(light.titleColor(), QColor(0, 60, 84));
}

TEST(FlatButtonCell, WidthIsAtLeast100And44WiderThanTheTitle) {
    TVKFlatButtonCell cell;
    cell.setFont(TVKFontsCollection::sharedCollection().navigationButtonsFont());
    cell.setTitle(QStringLiteral("OK"));
    EXPECT_EQ(cell.cellSize().width(), 100.0);
    cell.setTitle(QStringLiteral("Continue with the installation of the software"));
    const qreal title = std::ceil(QFontMetricsF(cell.font()).horizontalAdvance(cell.title()));
    EXPECT_EQ(cell.cellSize().width(), title + 44.0);
}

TEST(FlatButtonCell, APressedButtonIsDarkenedOverFillAndTitle) {
    TVKFlatButtonCell cell;
    QImage plain(120, 40, QImage::Format_ARGB32);
    QImage pressed = plain;
    for (auto [image, down] : {std::pair{&plain, false}, std::pair{&pressed, true}}) {
        image->fill(Qt::transparent);
        cell.setHighlighted(down);
        QPainter painter(image);
        cell.drawWithFrame(painter, QRectF(0, 0, 120, 40));
    }
    const QColor fill = plain.pixelColor(10, 20);
    const QColor dark = pressed.pixelColor(10, 20);
    EXPECT_EQ(fill.rgb(), controlColours().backgroundBlueColor().rgb());
    EXPECT_NEAR(dark.red(), fill.red() * 0.7, 2);
    EXPECT_NEAR(dark.green(), fill.green() * 0.7, 2);
    EXPECT_NEAR(dark.blue(), fill.blue() * 0.7, 2);
}

TEST(CheckboxCell, ImageByEnabledHoverAndState) {
    struct Case {
        bool enabled, hovered;
        int state;
        const char *image;
    };
    const Case cases[] = {
        {true, true, 1, "Checkbox_Checked_Hover"},
        {true, true, 0, "Checkbox_Unchecked_Hover"},
        {true, false, 1, "Checkbox_Checked_Enabled"},
        {true, false, 0, "Checkbox_Unchecked_Enabled"},
        {true, false, -1, "Checkbox_Unchecked_Enabled"},
        {false, true, 1, "Checkbox_Checked_Disabled"},
        {false, false, 0, "Checkbox_Unchecked_Disabled"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TVKCheckboxCell::imageNameFor(c.enabled, c.hovered, c.state), QLatin1String(c.image));
        EXPECT_FALSE(TVKCellImages::imageNamed(QLatin1String(c.image)).isNull()) << c.image << " is a resource";
    }
}

TEST(RadioButtonCell, ImageByEnabledHoverStateAndInvalidValue) {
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
        TVKRadioButtonCell plain;
        TVKQZStyleRadioButtonCell styled;
        for (TVKRadioButtonCell *cell : {&plain, static_cast<TVKRadioButtonCell *>(&styled)}) {
            cell->setEnabled(c.enabled);
            cell->setCom_qz_tarvik_mouseInside(c.hovered);
        }
        styled.com_qz_tarvik_setHighlightedForInvalidValue(c.invalid);
        EXPECT_EQ(plain.imageForState(c.state), QLatin1String(c.image));
        EXPECT_EQ(styled.imageForState(c.state), QLatin1String(c.styledImage));
        EXPECT_FALSE(TVKCellImages::imageNamed(QLatin1String(c.styledImage)).isNull()) << c.styledImage;
    }
}

TEST(CheckAndRadioCells, TitleColourByEnabledFocusAndInvalidValue) {
    struct Case {
        bool enabled, focus, invalid;
        QColor checkbox, radio;
    };
    const Case cases[] = {
        {true, false, false, controlColours().primaryTextColor(), controlColours().primaryTextColor()},
        {true, false, true, controlColours().primaryTextColor(), controlColours().errorIndicationColor()},
        {false, true, false, controlColours().primaryTextColor(), controlColours().primaryTextColor()},
        {false, true, true, controlColours().primaryTextColor(), controlColours().errorIndicationColor()},
        {false, false, true, controlColours().disabledBackgroundColor(), controlColours().disabledBackgroundColor()},
    };
    for (const Case &c : cases) {
        TVKQZStyleCheckboxCell checkbox;
        TVKQZStyleRadioButtonCell radio;
        checkbox.setEnabled(c.enabled);
        checkbox.setShowsFirstResponder(c.focus);
        radio.setEnabled(c.enabled);
        radio.setShowsFirstResponder(c.focus);
        radio.com_qz_tarvik_setHighlightedForInvalidValue(c.invalid);
        EXPECT_EQ(checkbox.titleColor(), c.checkbox) << c.enabled << c.focus << c.invalid;
        EXPECT_EQ(radio.titleColor(), c.radio) << c.enabled << c.focus << c.invalid;
    }
}

TEST(CheckAndRadioCells, SizeRules) {
    TVKQZStyleCheckboxCell checkbox;
    EXPECT_EQ(checkbox.cellSize(), QSizeF(26, 26)) << "without a title at least 26 by 26";
    checkbox.setTitle(QStringLiteral("I accept the agreements"));
    const QSizeF plain = checkbox.adjustIntrinsicContentSize(QSizeF(0, 0)) ;
    EXPECT_EQ(plain.width(), 26.0);
    EXPECT_EQ(checkbox.adjustIntrinsicContentSize(QSizeF(100, 16)), QSizeF(100 + 11 + 4, 26));
    TVKQZStyleRadioButtonCell radio;
    radio.setTitle(QStringLiteral("Wi-Fi"));
    EXPECT_EQ(radio.adjustIntrinsicContentSize(QSizeF(60, 16)), QSizeF(75, 26));
    EXPECT_EQ(TVKCheckboxCell::adjustAlignmentRectInsets(QMarginsF(1, 2, 3, 4)), QMarginsF(5, 2, 3, 4));
}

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

TEST(TextFieldCell, ColoursByEnabledFocusInvalidAndHover) {
    struct Case {
        bool enabled, focus, invalid, hover;
        QColor border, text, background;
    };
    const QColor white = controlColours().backgroundWhiteColor();
    const Case cases[] = {
        {true, false, false, false, controlColours().disabledBackgroundColor(), controlColours().primaryTextColor(), white},
        {true, false, false, true, controlColours().borderHoverColor(), controlColours().primaryTextColor(), white},
        {true, false, true, false, controlColours().errorIndicationColor(), controlColours().errorIndicationColor(), white},
        {true, false, true, true, controlColours().errorIndicationColor(), controlColours().errorIndicationColor(), white},
        {false, true, false, false, controlColours().disabledBackgroundColor(), controlColours().primaryTextColor(), white},
        {false, false, true, false, controlColours().borderHoverColor(), controlColours().borderHoverColor(),
         controlColours().disabledBackgroundColor()},
    };
    for (const Case &c : cases) {
        const auto got = com_qz_tarvik_textFieldCell::colorsFor(c.enabled, c.focus, c.invalid, c.hover);
        EXPECT_EQ(got.border, c.border) << c.enabled << c.focus << c.invalid << c.hover;
        EXPECT_EQ(got.text, c.text) << c.enabled << c.focus << c.invalid << c.hover;
        EXPECT_EQ(got.background, c.background) << c.enabled << c.focus << c.invalid << c.hover;
    }
}

TEST(TextFieldCell, TextRectangleIsInsetOnlyInFieldsTallerThanOneLine) {
    const QFont font = com_qz_tarvik_textFieldCell::com_qz_tarvik_textFieldFont();
    const QFontMetricsF metrics(font);
    const qreal line = metrics.ascent() + metrics.descent();
    const QRectF oneLine(0, 0, 200, std::floor(line));
    EXPECT_EQ(com_qz_tarvik_textFieldCell::com_qz_tarvik_drawingRectForBounds(oneLine, font), oneLine);
    const QRectF tall(0, 0, 200, 40);
    EXPECT_EQ(com_qz_tarvik_textFieldCell::com_qz_tarvik_drawingRectForBounds(tall, font), QRectF(9, 2, 182, 38));
}

TEST(TextFieldCell, AnInvalidFieldIsDrawnWithARedBorderAlsoWhileHovered) {
    TVKQZStyleTextField field;
    field.resize(200, 30);
    field.setText(QStringLiteral("12:34"));
    field.cell()->com_qz_tarvik_setMouseInside(true);
    field.com_qz_kyto_setHighlightedForInvalidValue(true);
    EXPECT_TRUE(field.com_qz_kyto_isHighlightedForInvalidValue());
    const QImage image = field.grab().toImage();
    EXPECT_EQ(image.pixel(0, 15), controlColours().errorIndicationColor().rgb()) << "left border";
    EXPECT_EQ(image.pixel(199, 15), controlColours().errorIndicationColor().rgb()) << "right border";
    EXPECT_EQ(image.pixel(195, 15), controlColours().backgroundWhiteColor().rgb()) << "white inside";

    field.com_qz_kyto_setHighlightedForInvalidValue(false);
    EXPECT_EQ(field.grab().toImage().pixel(0, 15), controlColours().borderHoverColor().rgb());
}

TEST(SecureTextField, TakesTheLargestSystemFontThatFitsItsHeight) {
    const QFont font = TVKSecureTextField::com_qz_tarvik_preferredFontForHeight(22);
    ASSERT_GT(font.pointSize(), 0);
    auto height = [](QFont f, int size) {
        f.setPointSize(size);
        const QFontMetricsF m(f);
        return std::ceil(m.ascent() + m.descent()) + 2.0;
    };
    EXPECT_LE(height(font, font.pointSize()), 22.0);
    EXPECT_GT(height(font, font.pointSize() + 1), 22.0);
    TVKSecureTextField field;
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_EQ(TVKSecureTextField::invalidValueBorderColor(), controlColours().errorIndicationColor());
}

TEST(SearchFieldCell, FrameColourFocusWinsOverHover) {
    EXPECT_EQ(TVKSearchFieldCell::frameColorFor(true, true), controlColours().borderHighlightedColor());
    EXPECT_EQ(TVKSearchFieldCell::frameColorFor(false, true), controlColours().borderHoverColor());
    EXPECT_EQ(TVKSearchFieldCell::frameColorFor(false, false), controlColours().borderDefaultColor());
    EXPECT_FALSE(TVKCellImages::imageNamed(TVKSearchFieldCell::SearchImageName).isNull());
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));

    checkbox->setFocus();
    QTest::keyClick(checkbox, Qt::Key_Space);
    EXPECT_TRUE(checkbox->isChecked());
    EXPECT_EQ(checkbox->syncedCell()->state(), TVKButtonCell::OnState);
    QTest::keyClick(checkbox, Qt::Key_Space);
    EXPECT_FALSE(checkbox->isChecked());

    // Arrow keys move among the radio buttons; space selects.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(first->isChecked());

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
    EXPECT_EQ(TVKButtonAccessibility::com_qz_tarvik_accessibilityTitle(second), QStringLiteral("Connect over USB"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(second)->text(QAccessible::Name), QStringLiteral("Connect over USB"));
}

TEST(CheckAndRadioButtons, AnInvalidRadioButtonTellsItsCell) {
    TVKQZStyleRadioButton button;
    button.setText(QStringLiteral("Wi-Fi"));
    button.com_qz_kyto_setHighlightedForInvalidValue(true);
    EXPECT_TRUE(button.cell()->com_qz_tarvik_isHighlightedForInvalidValue());
    EXPECT_EQ(button.syncedCell()->imageForState(TVKButtonCell::OffState), QStringLiteral("RadioButtonInvalid"));
    EXPECT_EQ(button.syncedCell()->titleColor(), controlColours().errorIndicationColor());
    EXPECT_EQ(button.sizeHint().height(), 26);
}

} // namespace
