/*
 * Draws the symbol in layers with QPainter: a glow, a large faceted star with a bright core, then
 * a small plain star with a core of its own. The helpers use fixed coordinates on the canvas, and
 * paint sets the scale that fits them to the size asked for, so they must run inside it. render
 * only supplies a transparent image for paint to draw on.
 */
#include "symbol_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <array>

namespace glimmora {

namespace {

// Artwork is laid out on a 512 unit canvas and scaled.
constexpr qreal canvas = 512.0;

// The eight digits are alpha, red, green and blue; FF in front makes the colours opaque.
const QColor violet = QColor::fromRgba(0xFF806BFF);
const QColor lilac = QColor::fromRgba(0xFFB3A6FF);
const QColor pink = QColor::fromRgba(0xFFFF6FB8);

// Works on a copy, so the shared colour constants stay opaque.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Centre and radius keep the glow inside the canvas: 256 ± 236 spans 20 to 492 across, 262 ± 236
// spans 26 to 498 down. It fades to alpha 0 at the rim, so no edge shows.
void paintGlow(QPainter& p) {
    QRadialGradient glow(QPointF(256, 262), 236);
    glow.setColorAt(0.0, withAlpha(violet, 0.40));
    glow.setColorAt(0.4, withAlpha(violet, 0.16));
    glow.setColorAt(0.75, withAlpha(violet, 0.04));
    glow.setColorAt(1.0, withAlpha(violet, 0.0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(256, 262), 236, 236);
}

// A four-point star split into eight facets; light comes from the top left.
void paintSparkle(QPainter& p, QPointF centre, qreal tall, qreal wide, qreal waist, bool faceted) {
    const QPointF top = centre + QPointF(0, -tall);
    const QPointF right = centre + QPointF(wide, 0);
    const QPointF bottom = centre + QPointF(0, tall);
    const QPointF left = centre + QPointF(-wide, 0);
    const QPointF topLeft = centre + QPointF(-waist, -waist);
    const QPointF topRight = centre + QPointF(waist, -waist);
    const QPointF bottomRight = centre + QPointF(waist, waist);
    const QPointF bottomLeft = centre + QPointF(-waist, waist);

    // Runs from the corner at the top left of the star's bounding box to the one at the bottom
    // right; before 0.15 and after 0.95 the end colours simply continue.
    QLinearGradient base(centre + QPointF(-wide, -tall), centre + QPointF(wide, tall));
    base.setColorAt(0.15, lilac);
    base.setColorAt(0.5, violet);
    base.setColorAt(0.95, pink);

    QPolygonF outline;
    // Tips and waist points must alternate around the centre; another order would make the outline
    // cross itself.
    outline << top << topRight << right << bottomRight << bottom << bottomLeft << left << topLeft;
    p.setPen(Qt::NoPen);
    p.setBrush(base);
    p.drawPolygon(outline);
    if (!faceted)
        return;

    struct Facet {
        QPointF tip;
        QPointF side;
        QColor shade;
    };
    const std::array<Facet, 8> facets{{
        {top, topLeft, QColor(255, 255, 255, 120)},
        {top, topRight, QColor(255, 255, 255, 40)},
        {right, topRight, QColor(255, 255, 255, 10)},
        {right, bottomRight, QColor(52, 8, 96, 50)},
        {bottom, bottomRight, QColor(52, 8, 96, 64)},
        {bottom, bottomLeft, QColor(52, 8, 96, 24)},
        {left, bottomLeft, QColor(255, 255, 255, 20)},
        {left, topLeft, QColor(255, 255, 255, 85)},
    }};
    // Each triangle shares the centre, and together the eight cover the outline exactly. Their
    // colours are translucent, so the gradient shows through: white lightens it and dark violet
    // deepens it.
    for (const Facet& facet : facets) {
        QPolygonF triangle;
        triangle << centre << facet.tip << facet.side;
        p.setBrush(facet.shade);
        p.drawPolygon(triangle);
    }

    // Fine seams catch the light along the ridges.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 70), 2.0, Qt::SolidLine, Qt::RoundCap));
    for (const QPointF& tip : {top, right, bottom, left})
        p.drawLine(centre, tip);
    p.setPen(QPen(QColor(255, 255, 255, 150), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Only the two edges on the lit side, from the left tip over the waist to the top, get the
    // stronger line.
    p.drawPolyline(QPolygonF{{left, topLeft, top}});
}

void paintCore(QPainter& p, QPointF centre) {
    QRadialGradient core(centre, 34);
    core.setColorAt(0.0, QColor(255, 255, 255, 230));
    core.setColorAt(0.4, QColor(255, 240, 255, 90));
    core.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(core);
    p.drawEllipse(centre, 34, 34);
}

} // namespace

QImage SymbolPainter::render(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before translucent layers are
    // blended onto it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p, size);
    p.end();
    return image;
}

void SymbolPainter::paint(QPainter& painter, qreal size) {
    // Paired with restore at the end, so the caller's scale, hints, pen and brush come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // For a size of 256 the factor is 0.5, and the star's centre at (248, 266) lands on (124,
    // 133).
    painter.scale(size / canvas, size / canvas);

    // Later layers cover earlier ones, so the glow must come first and each core after its star.
    paintGlow(painter);
    const QPointF centre(248, 266);
    paintSparkle(painter, centre, 206, 170, 50, true);
    paintCore(painter, centre);
    // A small companion sparkle gives the mark its glimmer.
    paintSparkle(painter, QPointF(394, 118), 50, 40, 10, false);
    paintCore(painter, QPointF(394, 118));

    painter.restore();
}

} // namespace glimmora
