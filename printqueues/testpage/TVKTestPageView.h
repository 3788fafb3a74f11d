// The test page that the program prints on a new queue and shows as a preview: four corner
// marks, a check mark in the middle and a centred line of text below it. Everything is drawn in
// proportion to the page's size, with m the smaller of its width and height (corner marks
// 0.05 m, check mark 0.16 m, text 0.03 m), so the same page serves the on-screen preview and the
// printed page. The caller sizes it (to the printable area of the chosen paper), sets its text
// and draws it with any QPainter or renders it into an image.
//
// Threads: the thread of the QGuiApplication (text layout needs its fonts). Owns its text and the
// check mark's vector document, loaded on first use and kept.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QSvgRenderer;

namespace pravon {

class TVKTestPageView {
public:
    // The check mark: an SVG file of the resources' "images" folder.
    static inline const QString CheckmarkResourceName = QStringLiteral("Check_mark_CMYK");
    static inline const QString CheckmarkResourceType = QStringLiteral("svg");

    // An empty path: the check mark of the main bundle's resources.
    explicit TVKTestPageView(QSizeF size = {}, QString checkmarkPath = {});
    ~TVKTestPageView();
    TVKTestPageView(const TVKTestPageView &) = delete;
    TVKTestPageView &operator=(const TVKTestPageView &) = delete;

    void setFrameSize(QSizeF size) { size_ = size; }
    QSizeF frameSize() const { return size_; }
    QRectF bounds() const { return QRectF(QPointF(0, 0), size_); }

    // A null text draws no text.
    void setLabelText(const QString &text) { labelText_ = text; }
    const QString &labelText() const { return labelText_; }

    // The check mark's document; null when the resource is missing or not a valid image.
    const QSvgRenderer *checkmarkDocument();
    static QColor labelColor();

    // Draws the whole page into `painter`, whose coordinates are the page's (origin at the top
    // left, as Qt's); `dirtyRect` is where the caller needs pixels.
    void drawRect(QPainter &painter, const QRectF &dirtyRect);
    // The page rendered into an image of its size times `devicePixelRatio`.
    QImage renderedImage(qreal devicePixelRatio = 1.0);

    // The areas of the page's parts, in the page's coordinates (origin at the top left).
    static QRectF checkmarkRect(QSizeF size);
    static QRectF labelRect(QSizeF size);

    // The helpers of drawRect(). In the corner and check-mark helpers y grows upwards from the
    // page's bottom left, as the marks are specified; the painter is transformed accordingly.
    static void drawCornerWithContext(QPainter &painter, QPointF center, qreal size, qreal angle);
    static void drawPDFDocument(QSvgRenderer &document, const QRectF &rect, QPainter &painter);
    // `rect` in Qt coordinates: the text fills it from its top, centred, wrapped at the width;
    // the lines that do not fit entirely are left out.
    static void drawText(const QString &text, QPainter &painter, const QRectF &rect, qreal fontSize);

private:
    QSizeF size_;
    QString checkmarkPath_;
    QString labelText_;
    std::unique_ptr<QSvgRenderer> checkmarkDocument_;
    bool checkmarkLoaded_ = false;
};

} // namespace pravon
