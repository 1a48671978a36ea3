/*
 * Draws the decorated frames entirely in code: a transparent canvas, one of three looks painted
 * around the photo square, and last a hole cut in the photo's shape. Each look builds its layers
 * from the back forwards with shared helpers, so the order of calls decides what covers what.
 * Strokes are centred on their outlines, so bands at the photo's edge spill inwards and the final
 * cut trims them. Random choices come from generators with fixed seeds, so adding or removing a
 * draw shifts everything that generator yields afterwards.
 */
#include "frame_painter.h"

#include "design/design_geometry.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace glimmora {

namespace {

// Takes 0xAARRGGBB and keeps the alpha, which QColor's own constructor from a QRgb would ignore;
// 0xB0FFC94A gives an opacity of 176 out of 255.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

// The outline grown by `offset` pixels around the photo square's centre.
QPainterPath grownOutline(PhotoShape shape, const QRectF& photo, double offset) {
    // Every side moves out by the offset, so 30 turns a 1000 pixel square into 1060. The shape is
    // rebuilt in the larger box, not offset along its curve, so the gap to the photo's edge need
    // not be even.
    const QRectF grown = photo.adjusted(-offset, -offset, offset, offset);
    return designShapePath(shape, grown);
}

// Three box blurs over every channel of a premultiplied image, in place.
void blur(QImage& image, int radius) {
    if (radius < 1) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    // Each row or column is copied here before it is overwritten, because the moving window still
    // needs the old values of pixels already written. Sized for the longer side, the buffer serves
    // both directions.
    std::vector<int> line(static_cast<size_t>(std::max(width, height)) * 4);
    const auto pass = [&](bool horizontal) {
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        for (int l = 0; l < lines; ++l) {
            const auto pixel = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
            };
            for (int i = 0; i < length; ++i) {
                const QRgb p = pixel(i);
                line[i * 4] = qAlpha(p);
                line[i * 4 + 1] = qRed(p);
                line[i * 4 + 2] = qGreen(p);
                line[i * 4 + 3] = qBlue(p);
            }
            int sum[4] = {0, 0, 0, 0};
            const auto at = [&](int i, int c) {
                // Pixels beyond the image count as transparent yet still count in the divisor, so
                // light fades towards the canvas edge.
                return (i < 0 || i >= length) ? 0 : line[i * 4 + c];
            };
            // Only the window of pixel 0 is summed in full; each later step adds one pixel and
            // drops one, so the cost per pixel does not grow with the radius. With radius 8,
            // moving from pixel 20 to 21 adds pixel 29 and drops pixel 12.
            for (int i = -radius; i <= radius; ++i) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] += at(i, c);
                }
            }
            const int span = 2 * radius + 1;
            for (int i = 0; i < length; ++i) {
                // Alpha is kept in slot 0 but goes last into qRgba. All sums share one divisor and
                // round down, so no colour exceeds its alpha and the pixel stays valid
                // premultiplied data.
                pixel(i) = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
                for (int c = 0; c < 4; ++c) {
                    sum[c] += at(i + radius + 1, c) - at(i - radius, c);
                }
            }
        }
    };
    // Three rounds come close to a Gaussian falloff and spread light by up to three radii: 66
    // pixels for radius 22.
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

// A soft light: the stroke drawn on its own layer, blurred, and laid under the artwork.
void glow(QPainter& painter, QSize size, const QPainterPath& path, const QColor& color,
          double width, int radius) {
    // The layer has the canvas size and is drawn at the origin, so the painter must carry no
    // translation or rotation when this is called.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before blur() writes to the layer's pixels directly.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    blur(layer, radius);
    painter.drawImage(QPointF(0, 0), layer);
}

void sparkle(QPainter& painter, QPointF centre, double size, const QColor& color) {
    QPainterPath star;
    // The control points lie close to the centre and pull the sides inwards. At size 30 they sit
    // 6.6 pixels out on each axis, and each side passes through a point 10.8 out on each axis,
    // while the tips reach 30.
    const double waist = size * 0.22;
    star.moveTo(centre + QPointF(0, -size));
    star.quadTo(centre + QPointF(waist, -waist), centre + QPointF(size, 0));
    star.quadTo(centre + QPointF(waist, waist), centre + QPointF(0, size));
    star.quadTo(centre + QPointF(-waist, waist), centre + QPointF(-size, 0));
    star.quadTo(centre + QPointF(-waist, -waist), centre + QPointF(0, -size));
    painter.fillPath(star, color);
}

QLinearGradient goldGradient(const QRectF& box) {
    QLinearGradient gold(box.topLeft(), box.bottomRight());
    gold.setColorAt(0.00, argb(0xFF8A6A1F));
    gold.setColorAt(0.22, argb(0xFFF7E08A));
    gold.setColorAt(0.45, argb(0xFFC9A043));
    gold.setColorAt(0.62, argb(0xFFFFF3B0));
    gold.setColorAt(0.85, argb(0xFFB08531));
    gold.setColorAt(1.00, argb(0xFF7A5A18));
    return gold;
}

// A point on the outline, `fraction` of the way round.
QPointF onOutline(const QPainterPath& outline, double fraction) {
    // Adding 1 before the wrap also accepts slightly negative fractions: -0.1 becomes 0.9 and 1.2
    // becomes 0.2. pointAtPercent takes only 0 to 1.
    return outline.pointAtPercent(std::fmod(fraction + 1.0, 1.0));
}

void paintGold(QPainter& painter, QSize size, PhotoShape shape, const QRectF& photo) {
    const QPainterPath edge = designShapePath(shape, photo);
    // The glow goes first so that the metal covers its middle. It reaches at most 30 + 35 + 66 =
    // 131 pixels beyond the photo square, inside the 150 pixel margin of this look's canvas.
    glow(painter, size, grownOutline(shape, photo, 30), argb(0xB0FFC94A), 70, 22);
    // Band upon band, each half hidden under the photo: a dark outer edge, the gold, and a fine
    // highlight line part-way out.
    painter.strokePath(edge,
                       QPen(argb(0xFF5A4210), 2 * 46, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The gradient box extends 60 pixels, more than the band's 42, so the colour run spans the
    // whole rim instead of stopping short at its outer edge.
    painter.strokePath(edge, QPen(QBrush(goldGradient(photo.adjusted(-60, -60, 60, 60))), 2 * 42,
                                  Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(edge,
                       QPen(argb(0xFFFFF8D8), 2 * 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(edge, QPen(QBrush(goldGradient(photo.adjusted(-60, -60, 60, 60))), 2 * 21,
                                  Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // From the photo outwards the strokes leave 6 pixels of dark line, 15 of gold, 3 of highlight,
    // 18 of gold and 4 of dark edge. Each must be narrower than the one before it, or it would
    // hide it.
    painter.strokePath(edge,
                       QPen(argb(0xFF6B4F14), 2 * 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // Sparkles catch the light around the rim, larger ones at a few fixed spots.
    const QPainterPath ring = grownOutline(shape, photo, 64);
    // The fixed seed gives the same sparkles on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 46; ++i) {
        const QPointF at = onOutline(ring, random.generateDouble()) +
                           QPointF(random.bounded(40.0) - 20, random.bounded(40.0) - 20);
        sparkle(painter, at, 4 + random.bounded(9.0), argb(0xE6FFF6C8));
    }
    for (double fraction : {0.12, 0.38, 0.63, 0.88}) {
        const QPointF at = onOutline(ring, fraction);
        QRadialGradient halo(at, 46);
        halo.setColorAt(0, argb(0x90FFF2B0));
        // The outer stop keeps the same colour at zero alpha, so only the opacity falls off.
        halo.setColorAt(1, argb(0x00FFF2B0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(at, 46, 46);
        sparkle(painter, at, 30, argb(0xFFFFFBE6));
    }
}

void neonTube(QPainter& painter, QSize size, const QPainterPath& path, const QColor& color,
              double width) {
    // Wide light, tight light, tube and pale core go on in that order. Width 14 gives glows from
    // strokes of 42 and 22.4 pixels and a core of 4.9. Each call blurs two layers of the full
    // canvas, which makes it costly.
    glow(painter, size, path, color, width * 3, 26);
    glow(painter, size, path, color, width * 1.6, 8);
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(
        path, QPen(argb(0xF0FFFFFF), width * 0.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void paintNeon(QPainter& painter, QSize size, PhotoShape shape, const QRectF& photo) {
    const QColor cyan = argb(0xFF19F5FF);
    const QColor magenta = argb(0xFFFF3DF2);
    const QColor violet = argb(0xFF806BFF);
    // Light bars run out to both sides at mid-height, as on a stage.
    const double mid = photo.center().y();
    for (int side : {-1, 1}) {
        // With the photo from 400 to 1400 on the 1800 pixel canvas, the left bars start at 310.
        // The middle one ends at 70 and its neighbours at 180; the right side mirrors this,
        // because `side` flips the sign.
        const double inner = side < 0 ? photo.left() - 90 : photo.right() + 90;
        const double outer = side < 0 ? 70 : size.width() - 70;
        for (int row = -1; row <= 1; ++row) {
            QPainterPath bar;
            const double y = mid + row * 70;
            const double shorten = std::abs(row) * 110.0;
            bar.moveTo(inner, y);
            bar.lineTo(outer - side * shorten, y);
            neonTube(painter, size, bar, row == 0 ? magenta : violet, row == 0 ? 12 : 7);
        }
        for (int dot = 0; dot < 4; ++dot) {
            // The offsets -84, -28, 28 and 84 centre the four dots on the bar's midpoint, and each
            // sits 8 pixels lower than the last, going outwards.
            const QPointF at((inner + outer) / 2 + side * (dot * 56 - 84), mid - 190 + dot * 8);
            neonTube(painter, size, QPainterPath(at), cyan, 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(argb(0xFFE8FEFF));
            painter.drawEllipse(at, 7, 7);
        }
    }
    neonTube(painter, size, grownOutline(shape, photo, 48), magenta, 9);
    neonTube(painter, size, grownOutline(shape, photo, 22), cyan, 14);
    // Drawn last, this dark line covers the light that both tubes throw onto the photo's edge.
    painter.strokePath(designShapePath(shape, photo),
                       QPen(argb(0xFF0B0E14), 2 * 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void petalFlower(QPainter& painter, QPointF centre, double radius, const QColor& petal,
                 const QColor& heart, double turn) {
    painter.save();
    painter.translate(centre);
    painter.rotate(turn);
    for (int i = 0; i < 5; ++i) {
        painter.save();
        painter.rotate(i * 72.0);
        // Each petal is centred 0.55 radius from the middle and is 0.6 radius half-long, so it
        // crosses the centre slightly and its tip reaches 1.15 radius: about 74 pixels for radius
        // 64. The heart drawn afterwards hides where the petals meet.
        QRadialGradient shade(QPointF(0, -radius * 0.55), radius * 0.7);
        shade.setColorAt(0, petal.lighter(118));
        shade.setColorAt(1, petal);
        painter.setPen(QPen(petal.darker(125), 1.5));
        painter.setBrush(shade);
        painter.drawEllipse(QPointF(0, -radius * 0.55), radius * 0.42, radius * 0.6);
        painter.restore();
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(heart);
    painter.drawEllipse(QPointF(0, 0), radius * 0.24, radius * 0.24);
    painter.restore();
}

void leaf(QPainter& painter, QPointF base, double length, double angle, const QColor& color) {
    painter.save();
    painter.translate(base);
    painter.rotate(angle);
    QPainterPath shape;
    // The leaf lies along the x axis from its base, so `angle` 0 points right and larger angles
    // turn clockwise. The curves reach half their control height: a length of 100 gives a leaf 32
    // wide.
    shape.moveTo(0, 0);
    shape.quadTo(length * 0.5, -length * 0.32, length, 0);
    shape.quadTo(length * 0.5, length * 0.32, 0, 0);
    painter.fillPath(shape, color);
    painter.setPen(QPen(color.darker(135), 2));
    painter.drawLine(QPointF(0, 0), QPointF(length * 0.85, 0));
    painter.restore();
}

void flowerCluster(QPainter& painter, QPointF at, double angle, QRandomGenerator& random) {
    const QColor leafGreen = argb(0xFF3F9E6B);
    const QColor leafLight = argb(0xFF7BCF9A);
    // The fan runs from 70 degrees before `angle` to 68 after it, plus up to 10 of jitter. Leaves
    // come first so that the flowers cover their shared base.
    for (int i = 0; i < 7; ++i) {
        leaf(painter, at, 100 + random.bounded(60.0), angle - 70 + i * 23 + random.bounded(10.0),
             i % 2 == 0 ? leafGreen : leafLight);
    }
    const QColor petals[] = {argb(0xFFFFF4F7), argb(0xFFFFB3CF), argb(0xFFFF8FB8)};
    const QPointF offsets[] = {{0, 0}, {66, -42}, {-56, 50}, {42, 70}, {-72, -36}};
    // The large flower is drawn first and the four smaller ones overlap it.
    for (int i = 0; i < 5; ++i) {
        const double radius = i == 0 ? 64 : 36 + random.bounded(14.0);
        petalFlower(painter, at + offsets[i], radius, petals[i % 3], argb(0xFFFFC94A),
                    random.bounded(72.0));
    }
}

void paintConfetti(QPainter& painter, QSize size, PhotoShape shape, const QRectF& photo) {
    const QColor colors[] = {argb(0xFFFF6FB8), argb(0xFFFFD35C), argb(0xFF62E6B5),
                             argb(0xFFB3A6FF), argb(0xFFFF7086), argb(0xFF5CC8FF)};
    QRandomGenerator random(2026);
    const QPainterPath near = grownOutline(shape, photo, 12);
    const QPainterPath far = grownOutline(shape, photo, 190);
    int placed = 0;
    while (placed < 340) {
        const QPointF at(random.bounded(double(size.width())),
                         random.bounded(double(size.height())));
        // Only points between the two outlines are kept, and rejected ones do not count towards
        // the 340. The loop relies on that band lying on the canvas: its outer box is 1380 pixels
        // wide on a canvas of 1500.
        if (near.contains(at) || !far.contains(at)) {
            continue;
        }
        ++placed;
        // The bound must match the number of colours, as it is used directly as an index.
        const QColor color = colors[random.bounded(6)];
        painter.save();
        painter.translate(at);
        painter.rotate(random.bounded(180.0));
        painter.setPen(Qt::NoPen);
        switch (random.bounded(4)) {
        case 0: // a paper strip, shaded along its fold
            painter.setBrush(color);
            painter.drawRect(QRectF(-11, -5, 22, 10));
            painter.setBrush(QColor(255, 255, 255, 70));
            painter.drawRect(QRectF(-11, -5, 22, 3));
            break;
        case 1:
            painter.setBrush(color);
            painter.drawEllipse(QPointF(0, 0), 7, 7);
            break;
        case 2: { // a curled streamer
            QPainterPath curl;
            curl.moveTo(-22, 0);
            curl.cubicTo(-10, -16, 0, 16, 12, 0);
            curl.cubicTo(18, -8, 22, -4, 26, 4);
            painter.strokePath(curl, QPen(color, 5, Qt::SolidLine, Qt::RoundCap));
            break;
        }
        default:
            sparkle(painter, QPointF(0, 0), 10, color);
            break;
        }
        painter.restore();
    }
    // A soft white rim under pastel light keeps the photo's edge clean.
    const QPainterPath edge = designShapePath(shape, photo);
    // Laid over the confetti, this softens the pieces nearest the photo.
    glow(painter, size, grownOutline(shape, photo, 10), argb(0x90FFFFFF), 40, 12);
    QLinearGradient pastel(photo.topLeft(), photo.bottomRight());
    pastel.setColorAt(0, argb(0xFFFFE3F0));
    pastel.setColorAt(0.5, argb(0xFFFFFFFF));
    pastel.setColorAt(1, argb(0xFFE3F4FF));
    painter.strokePath(edge,
                       QPen(QBrush(pastel), 2 * 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(edge,
                       QPen(argb(0xFFFFB3CF), 2 * 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPainterPath ring = grownOutline(shape, photo, 16);
    // Fractions run along each shape's own path, so the heart needs its own pair of places. The
    // angles 200 and 20 turn the two fans in opposite directions.
    flowerCluster(painter, onOutline(ring, shape == PhotoShape::Heart ? 0.28 : 0.62), 200, random);
    flowerCluster(painter, onOutline(ring, shape == PhotoShape::Heart ? 0.75 : 0.12), 20, random);
}

} // namespace

// Around the 1000 pixel photo this leaves 150 pixels for gold, 400 at the sides and 100 above and
// below for neon, and 250 for confetti. New decoration has to fit these margins.
QSize FramePainter::canvasSize(Look look) {
    switch (look) {
    case Look::Gold:
        return {1300, 1300};
    case Look::Neon:
        return {1800, 1200};
    case Look::Confetti:
        return {1500, 1500};
    }
    return {1300, 1300};
}

QImage FramePainter::render(PhotoShape shape, Look look) {
    const QSize size = canvasSize(look);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF photo = referencePhotoRect(QSizeF(size));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    switch (look) {
    case Look::Gold:
        paintGold(painter, size, shape, photo);
        break;
    case Look::Neon:
        paintNeon(painter, size, shape, photo);
        break;
    case Look::Confetti:
        paintConfetti(painter, size, shape, photo);
        break;
    }
    // The photo shows through exactly its shape.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clear mode erases whatever the fill covers, so the black has no effect. This must follow all
    // painting, since it also removes the inner halves of strokes and any petals or sparkles over
    // the photo.
    painter.fillPath(designShapePath(shape, photo), Qt::black);
    painter.end();
    return image;
}

} // namespace glimmora
