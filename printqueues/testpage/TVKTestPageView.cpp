/*
 * Draws the test page at the size it is given, with the marks and the text scaled to the page's
 * smaller side. drawRect() is the one drawing path, which renderedImage() runs over an image: it
 * clips, paints white, then has the static helpers draw the corners, the check mark and the text.
 * The marks are drawn under a flipped y axis and the text under Qt's own, so each helper depends
 * on the transform set around it.
 */
#include "printqueues/testpage/TVKTestPageView.h"

#include "platform/foundation/Bundle.h"

#include <QFont>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>
#include <QtMath>
#include <algorithm>
#include <vector>

namespace pravon {

namespace {

// The parts' sizes as shares of the smaller side of the page.
constexpr qreal kTestPageLineWidthShare = 0.0002;
constexpr qreal kTestPageCornerShare = 0.05;
constexpr qreal kTestPageCheckmarkShare = 0.16;
constexpr qreal kTestPageFontShare = 0.03;
// The check mark's lower edge and the text area's height as shares of the page's height.
constexpr qreal kTestPageCheckmarkBottomShare = 0.45;
constexpr qreal kTestPageLabelHeightShare = 0.444;
// The text is laid out at this pixel size and scaled, so that it keeps its proportions at any
// page size (fractional font sizes included).
constexpr int kTestPageLayoutFontPixels = 100;

qreal smallerSide(QSizeF size) {
    return std::min(size.width(), size.height());
}

} // namespace

TVKTestPageView::TVKTestPageView(QSizeF size, QString checkmarkPath)
    : size_(size), checkmarkPath_(std::move(checkmarkPath)) {}

TVKTestPageView::~TVKTestPageView() = default;

const QSvgRenderer *TVKTestPageView::checkmarkDocument() {
    if (!checkmarkLoaded_) {
        // Set before the attempt, so a missing or invalid file is tried once and later drawings go
        // without a check mark.
        checkmarkLoaded_ = true;
        const QString path = checkmarkPath_.isEmpty()
                                 ? Bundle::mainBundle().pathForResource(CheckmarkResourceName, CheckmarkResourceType,
                                                                        QStringLiteral("images"))
                                 : checkmarkPath_;
        if (!path.isEmpty()) {
            auto document = std::make_unique<QSvgRenderer>(path);
            if (document->isValid())
                checkmarkDocument_ = std::move(document);
        }
    }
    return checkmarkDocument_.get();
}

QColor TVKTestPageView::labelColor() {
    return QColor::fromRgbF(93.0f / 255.0f, 94.0f / 255.0f, 90.0f / 255.0f, 1.0f);
}

// drawRect() computes the same square with y upwards, so the two must change together. On a 1000
// by 2000 page the side is 160 and the lower edge lies 900 above the bottom, which gives x 420 and
// y 940.
QRectF TVKTestPageView::checkmarkRect(QSizeF size) {
    const qreal side = kTestPageCheckmarkShare * smallerSide(size);
    const qreal bottom = size.height() * kTestPageCheckmarkBottomShare;
    // Its lower edge at 0.45 of the height from the bottom, in Qt's coordinates.
    return QRectF((size.width() - side) * 0.5, size.height() - bottom - side, side, side);
}

// The band's share of the height, 0.444, stays below the check mark's 0.45, so the text starts
// under the mark: on a page 2000 high the mark ends at y 1100 and the band starts at 1112.
QRectF TVKTestPageView::labelRect(QSizeF size) {
    const qreal height = kTestPageLabelHeightShare * size.height();
    return QRectF(0, size.height() - height, size.width(), height);
}

void TVKTestPageView::drawRect(QPainter &painter, const QRectF &dirtyRect) {
    const QRectF page = bounds();
    if (page.isEmpty())
        return;
    const qreal m = smallerSide(size_);
    painter.save();
    painter.setClipRect(dirtyRect.intersected(page));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(page, Qt::white);

    // The marks are placed with y growing upwards from the bottom left.
    painter.save();
    painter.translate(0, page.height());
    painter.scale(1, -1);
    QPen pen(Qt::black);
    pen.setWidthF(kTestPageLineWidthShare * m);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal corner = kTestPageCornerShare * m;
    const qreal w = page.width();
    const qreal h = page.height();
    // Each further quarter turn keeps both arms pointing into the page: at the bottom right, 90
    // degrees turn the x arm upwards and the y arm to the left.
    drawCornerWithContext(painter, QPointF(0, 0), corner, 0);
    drawCornerWithContext(painter, QPointF(w, 0), corner, M_PI_2);
    drawCornerWithContext(painter, QPointF(w, h), corner, M_PI);
    drawCornerWithContext(painter, QPointF(0, h), corner, 3 * M_PI_2);

    // This call loads the document, so the member may be dereferenced only after it. The member is
    // used because rendering needs a non-const renderer.
    if (checkmarkDocument()) {
        const qreal side = kTestPageCheckmarkShare * m;
        drawPDFDocument(*checkmarkDocument_, QRectF((w - side) * 0.5, h * kTestPageCheckmarkBottomShare, side, side),
                        painter);
    }
    painter.restore();

    // Must follow the restore: labelRect() counts y from the top, and under the flip the letters
    // would be mirrored.
    drawText(labelText_, painter, labelRect(size_), kTestPageFontShare * m);
    painter.restore();
}

QImage TVKTestPageView::renderedImage(qreal devicePixelRatio) {
    // Only the pixel count grows with the ratio: 200 by 300 at ratio 2 gives 400 by 600 pixels,
    // still drawn in page units of 200 by 300. An empty size gives a null image.
    const QSize pixels = (size_ * devicePixelRatio).toSize();
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawRect(painter, bounds());
    painter.end();
    return image;
}

void TVKTestPageView::drawCornerWithContext(QPainter &painter, QPointF center, qreal size, qreal angle) {
    painter.save();
    painter.translate(center);
    painter.scale(size, size);
    painter.rotate(qRadiansToDegrees(angle));
    // An L with arms of length 1: the transforms turn it, scale it to `size`, then move its bend
    // to `center`.
    QPainterPath path(QPointF(1, 0));
    path.lineTo(0, 0);
    path.lineTo(0, 1);
    painter.drawPath(path);
    painter.restore();
}

void TVKTestPageView::drawPDFDocument(QSvgRenderer &document, const QRectF &rect, QPainter &painter) {
    if (!document.isValid())
        return;
    const QRectF box = document.viewBoxF();
    if (box.width() <= 0 || box.height() <= 0 || rect.isEmpty())
        return;
    // The image keeps its proportions and is centred in the square.
    const qreal scale = std::min(rect.width() / box.width(), rect.height() / box.height());
    const QSizeF drawn = box.size() * scale;
    const QRectF target(rect.x() + (rect.width() - drawn.width()) * 0.5,
                        rect.y() + (rect.height() - drawn.height()) * 0.5, drawn.width(), drawn.height());
    // The painter's y grows upwards here; the image is drawn the right way up.
    painter.save();
    // Maps y to top + bottom - y, which mirrors the target onto itself (edges 900 and 1060 change
    // places) and so cancels the caller's flip without moving the image.
    painter.translate(0, target.top() + target.bottom());
    painter.scale(1, -1);
    document.render(&painter, target);
    painter.restore();
}

void TVKTestPageView::drawText(const QString &text, QPainter &painter, const QRectF &rect, qreal fontSize) {
    if (text.isEmpty() || fontSize <= 0 || rect.isEmpty())
        return;
    // The rectangle is divided by this scale and the painter multiplied by it: at font size 30 the
    // scale is 0.3, and a width of 1000 is laid out as about 3333.
    const qreal scale = fontSize / kTestPageLayoutFontPixels;
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(kTestPageLayoutFontPixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    const qreal width = rect.width() / scale;
    const qreal maxHeight = rect.height() / scale;
    std::vector<QTextLine> lines;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // A line's height is known only once its width is set. The first line that overflows ends
        // the layout, and the text after it is dropped too.
        if (y + line.height() > maxHeight)
            break;
        y += line.height();
        lines.push_back(line);
    }
    layout.endLayout();

    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    painter.setPen(labelColor());
    for (const QTextLine &line : lines)
        line.draw(&painter, QPointF(0, 0));
    painter.restore();
}

} // namespace pravon
