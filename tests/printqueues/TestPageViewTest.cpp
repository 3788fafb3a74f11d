// The test page rendered at two sizes, one of them twice as wide as high (every part then takes
// its size from the height): the corner marks along each corner's two edges and of the right
// length, the check mark (our SVG) inside its square and the right way up, the text centred at
// the top of its area; no text, a long text cut at the bottom of its area, and a missing
// check-mark image. The renderings are kept in the test output for a look.
#include "printqueues/testpage/TVKTestPageView.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

bool isTestPageGreen(QRgb p) {
    return qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 40;
}

// Black lines and grey text (and their smoothed edges): a grey clearly darker than the paper.
bool isTestPageDark(QRgb p) {
    const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
    const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
    return hi - lo < 25 && hi < 200;
}

// The bounding box of the pixels of `area` that pass `test`.
QRect testPagePixelBox(const QImage &image, const QRect &area, bool (*test)(QRgb)) {
    QRect box;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (test(image.pixel(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// Dark pixels away from the corner marks.
QRect darkBoxOutsideCorners(const QImage &image, qreal corner) {
    QImage copy = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&copy);
    const int c = static_cast<int>(corner * 1.3) + 2;
    for (const QPoint p : {QPoint(0, 0), QPoint(copy.width() - c, 0), QPoint(0, copy.height() - c),
                           QPoint(copy.width() - c, copy.height() - c)})
        painter.fillRect(QRect(p, QSize(c, c)), Qt::white);
    painter.end();
    return testPagePixelBox(copy, copy.rect(), isTestPageDark);
}

void keepForALook(const QImage &image, const QString &name) {
    const QString folder = outputDir();
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(QDir(folder).filePath(name));
}

struct PageSize {
    const char *name;
    QSizeF size;
    qreal m; // the smaller side
};

const PageSize kTestPageSizes[] = {
    {"portrait 600x800", QSizeF(600, 800), 600},
    {"twice as wide as high 1600x800", QSizeF(1600, 800), 800},
};

} // namespace

TEST(TestPageView, CornerMarksLieAlongTheEdgesWithTheSmallerSidesLength) {
    for (const PageSize &p : kTestPageSizes) {
        SCOPED_TRACE(p.name);
        TVKTestPageView page(p.size);
        const QImage image = page.renderedImage();
        ASSERT_EQ(image.size(), p.size.toSize());
        keepForALook(image, QStringLiteral("testpage-%1x%2.png").arg(p.size.width()).arg(p.size.height()));
        const int w = image.width() - 1;
        const int h = image.height() - 1;
        const qreal s = 0.05 * p.m;
        const auto dark = [&](int x, int y) { return isTestPageDark(image.pixel(x, y)); };
        // Each corner: both arms along its edges, ending at 0.05 m from the corner.
        for (const qreal d : {0.5 * s, 0.9 * s}) {
            const int i = static_cast<int>(d);
            EXPECT_TRUE(dark(i, h) && dark(0, h - i)) << "bottom left at " << i;
            EXPECT_TRUE(dark(w - i, h) && dark(w, h - i)) << "bottom right at " << i;
            EXPECT_TRUE(dark(w - i, 0) && dark(w, i)) << "top right at " << i;
            EXPECT_TRUE(dark(i, 0) && dark(0, i)) << "top left at " << i;
        }
        const int beyond = static_cast<int>(1.1 * s) + 1;
        EXPECT_FALSE(dark(beyond, h) || dark(0, h - beyond) || dark(w - beyond, h) || dark(w, h - beyond) ||
                     dark(w - beyond, 0) || dark(w, beyond) || dark(beyond, 0) || dark(0, beyond));
        // Only the marks: the middle of every edge and the inside near the corners stay white.
        EXPECT_FALSE(dark(w / 2, 0) || dark(w / 2, h) || dark(0, h / 2) || dark(w, h / 2));
        EXPECT_EQ(image.pixel(static_cast<int>(s), static_cast<int>(s)), qRgb(255, 255, 255));
    }
}

TEST(TestPageView, CheckMarkFillsItsSquareTheRightWayUp) {
    for (const PageSize &p : kTestPageSizes) {
        SCOPED_TRACE(p.name);
        TVKTestPageView page(p.size);
        ASSERT_NE(page.checkmarkDocument(), nullptr); // our resource is found
        const QImage image = page.renderedImage();
        const QRectF square = TVKTestPageView::checkmarkRect(p.size);
        EXPECT_NEAR(square.width(), 0.16 * p.m, 1e-9);
        EXPECT_NEAR(square.bottom(), p.size.height() * 0.55, 1e-9); // 0.45 H above the bottom
        EXPECT_NEAR(square.center().x(), p.size.width() / 2, 1e-9);

        const QRect green = testPagePixelBox(image, image.rect(), isTestPageGreen);
        ASSERT_FALSE(green.isNull());
        EXPECT_TRUE(square.adjusted(-1, -1, 1, 1).contains(QRectF(green))) << "outside its square";
        EXPECT_GT(green.width(), 0.75 * square.width());
        EXPECT_GT(green.height(), 0.6 * square.height());
        EXPECT_NEAR(QRectF(green).center().x(), square.center().x(), 0.05 * square.width());
        // A tick: its highest point at the right, its lowest left of the middle.
        const QRect topRow = testPagePixelBox(image, QRect(green.left(), green.top(), green.width(), 2),
                                              isTestPageGreen);
        const QRect bottomRow = testPagePixelBox(image, QRect(green.left(), green.bottom() - 1, green.width(), 2),
                                                 isTestPageGreen);
        EXPECT_GT(topRow.center().x(), square.center().x());
        EXPECT_LT(bottomRow.center().x(), square.center().x());
    }
}

TEST(TestPageView, LabelIsCentredAtTheTopOfItsAreaInTheLabelColour) {
    for (const PageSize &p : kTestPageSizes) {
        SCOPED_TRACE(p.name);
        TVKTestPageView page(p.size);
        page.setLabelText(QStringLiteral("QZ Model 400 is ready"));
        const QImage image = page.renderedImage();
        keepForALook(image, QStringLiteral("testpage-label-%1x%2.png").arg(p.size.width()).arg(p.size.height()));
        const QRectF area = TVKTestPageView::labelRect(p.size);
        EXPECT_NEAR(area.height(), 0.444 * p.size.height(), 1e-9);
        EXPECT_EQ(area.bottom(), p.size.height());

        const QRect text = darkBoxOutsideCorners(image, 0.05 * p.m);
        ASSERT_FALSE(text.isNull());
        EXPECT_TRUE(area.contains(QRectF(text))) << "text outside its area";
        // One line of a font of 0.03 m, at the top of the area, centred.
        const qreal font = 0.03 * p.m;
        EXPECT_LT(text.top() - area.top(), font);
        EXPECT_GT(text.height(), 0.5 * font);
        EXPECT_LT(text.height(), 1.4 * font);
        EXPECT_NEAR(QRectF(text).center().x(), p.size.width() / 2, 0.02 * p.size.width());
        // The darkest text pixel has the label colour (the text is not black).
        int darkest = 255;
        QRgb colour = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                if (qGreen(image.pixel(x, y)) < darkest) {
                    darkest = qGreen(image.pixel(x, y));
                    colour = image.pixel(x, y);
                }
        EXPECT_EQ(QColor(colour).rgb(), TVKTestPageView::labelColor().rgb());
    }
}

TEST(TestPageView, NoLabelDrawsNoText) {
    TVKTestPageView page(QSizeF(600, 800));
    const QImage withoutText = page.renderedImage();
    EXPECT_TRUE(darkBoxOutsideCorners(withoutText, 30).isNull());
    page.setLabelText(QString());
    EXPECT_EQ(page.renderedImage(), withoutText);
    page.setLabelText(QStringLiteral(""));
    EXPECT_EQ(page.renderedImage(), withoutText);
}

TEST(TestPageView, LongLabelWrapsInTheFullWidthAndIsCutAtTheAreasBottom) {
    const QString longText = QStringLiteral("QZ Model 400 test page ").repeated(200);
    // The text helper alone, into an area with room below it that no line may reach.
    QImage image(QSize(400, 600), QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRectF area(0, 100, 400, 200);
    const qreal font = 18;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        TVKTestPageView::drawText(longText, painter, area, font);
    }
    const QRect text = testPagePixelBox(image, image.rect(), isTestPageDark);
    ASSERT_FALSE(text.isNull());
    EXPECT_GE(text.top(), area.top());
    EXPECT_LE(text.bottom(), area.bottom()) << "a line below the area";
    EXPECT_GT(text.bottom(), area.bottom() - 2.5 * font) << "the area is not filled";
    EXPECT_GT(text.width(), 0.85 * area.width());

    // On the page: the text fills its area down to the page's bottom, from side to side.
    TVKTestPageView page(QSizeF(600, 800));
    page.setLabelText(longText);
    const QImage full = page.renderedImage();
    const QRect pageText = darkBoxOutsideCorners(full, 30);
    EXPECT_TRUE(TVKTestPageView::labelRect(QSizeF(600, 800)).contains(QRectF(pageText)));
    EXPECT_GT(pageText.width(), 0.85 * 600);
    EXPECT_TRUE(testPagePixelBox(full, full.rect(), isTestPageGreen).isValid());
}

TEST(TestPageView, MissingCheckMarkImageDrawsCornersAndTextOnly) {
    TVKTestPageView page(QSizeF(600, 800), QStringLiteral("/nonexistent/Check_mark_CMYK.svg"));
    page.setLabelText(QStringLiteral("QZ Model 400"));
    EXPECT_EQ(page.checkmarkDocument(), nullptr);
    const QImage image = page.renderedImage();
    EXPECT_TRUE(testPagePixelBox(image, image.rect(), isTestPageGreen).isNull());
    EXPECT_TRUE(isTestPageDark(image.pixel(15, 799)));
    EXPECT_FALSE(darkBoxOutsideCorners(image, 30).isNull());

    // A file that is no image counts as missing too.
    TVKTestPageView broken(QSizeF(600, 800), fixture(QStringLiteral("printqueues/TestPageViewTest.cpp")));
    EXPECT_EQ(broken.checkmarkDocument(), nullptr);

    // Rendered for a denser screen: twice the pixels, the same page.
    TVKTestPageView dense(QSizeF(300, 400));
    const QImage twice = dense.renderedImage(2.0);
    EXPECT_EQ(twice.size(), QSize(600, 800));
    EXPECT_TRUE(testPagePixelBox(twice, twice.rect(), isTestPageGreen).isValid());
}

} // namespace pravon::test
