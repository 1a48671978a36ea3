/*
 * Restyles a photo by hashing the look string and letting the digest pick one of five pixel
 * effects and a tint, so equal looks get equal treatment without a table of styles. restyle()
 * decodes the bytes, passes the image to restyled() and encodes the result as JPEG; restyled()
 * shrinks, converts, applies the effect and draws a border in the tint. The pixel helpers read
 * scan lines as QRgb arrays, which is valid only after the conversion to RGB32.
 */
#include "picture_styler.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace glimmora {

namespace {

constexpr int maxSide = 1024;

// The weights add up to 1000, so the result stays within 0 to 255 and can index a 256-entry table.
int gray(QRgb pixel) {
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
}

// The colour `level` of 255 of the way from dark to light. Taken from the colours' RGB once:
// a QColor made from HSV converts on every read, which made this the gateway's busiest line.
struct Blend {
    int darkRed, darkGreen, darkBlue, lightRed, lightGreen, lightBlue;

    Blend(const QColor& dark, const QColor& light) {
        dark.toRgb().getRgb(&darkRed, &darkGreen, &darkBlue);
        light.toRgb().getRgb(&lightRed, &lightGreen, &lightBlue);
    }
    QRgb operator()(int level) const {
        // Level 0 gives exactly a and 255 exactly b, also when b is smaller. From 60 to 255 at
        // level 128: 60 + 195 * 128 / 255 = 157.
        const auto lerp = [level](int a, int b) { return a + (b - a) * level / 255; };
        return qRgb(lerp(darkRed, lightRed), lerp(darkGreen, lightGreen),
                    lerp(darkBlue, lightBlue));
    }
};

// Every level of a blend, for pictures that look one up per pixel.
std::array<QRgb, 256> blendTable(const QColor& dark, const QColor& light) {
    const Blend blend(dark, light);
    std::array<QRgb, 256> table{};
    for (int level = 0; level < 256; ++level) {
        table[size_t(level)] = blend(level);
    }
    return table;
}

// Works in place, row by row from the top. An effect that reads neighbouring pixels needs a copy
// of the image, because earlier pixels are already overwritten.
template <typename Pixel> void mapPixels(QImage& image, Pixel pixel) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = pixel(line[x], x, y);
        }
    }
}

const QRgb* row(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

} // namespace

QImage PictureStyler::restyled(QImage image, const QString& look) {
    if (image.width() > maxSide || image.height() > maxSide) {
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    const QByteArray digest = QCryptographicHash::hash(look.toUtf8(), QCryptographicHash::Sha256);
    // Goes through quint8 because a plain char may be negative, which would spoil the hue and the
    // effect number.
    const auto byte = [&digest](int i) { return int(quint8(digest[i])); };
    // Scales 0..255 to the hues 0..359: byte 128 gives hue 180, and the shadow takes the opposite
    // hue, (180 + 180) % 360 = 0.
    const QColor tint = QColor::fromHsv(byte(1) * 359 / 255, 200, 255);
    const QColor shadow = QColor::fromHsv((byte(1) * 359 / 255 + 180) % 360, 220, 60);

    switch (byte(0) % 5) {
    case 0: { // duotone between the style's two colours
        const auto duotone = blendTable(shadow, tint);
        mapPixels(image, [&](QRgb p, int, int) { return duotone[size_t(gray(p))]; });
        break;
    }
    case 1: { // poster colours
        const int levels = 3 + byte(2) % 3;
        const int step = 255 / (levels - 1);
        const int green = tint.green() / 4;
        const int blue = tint.blue() / 4;
        mapPixels(image, [&](QRgb p, int, int) {
            // Rounds to the nearest multiple of step. With 3 levels step is 127, so 200 becomes
            // (200 + 63) / 127 * 127 = 254.
            const auto cut = [&](int c) { return std::min(255, (c + step / 2) / step * step); };
            return qRgb(cut(qRed(p)), cut(qGreen(p) * 3 / 4 + green), cut(qBlue(p) * 3 / 4 + blue));
        });
        break;
    }
    case 2: { // mosaic
        const int cell = std::max(6, std::min(image.width(), image.height()) / 48);
        // One colour per cell, worked out once at the cell's top-left pixel.
        const QImage source = image;
        // Rounded up so that a partial last column has its own entry: width 1000 with cells of 16
        // needs 63.
        std::vector<QRgb> cells(size_t((image.width() + cell - 1) / cell));
        int cellRow = -1;
        mapPixels(image, [&](QRgb, int x, int y) {
            // Relies on mapPixels going down row by row: the colours are renewed when y enters a
            // new row of cells, and -1 makes row 0 count as new.
            if (y / cell != cellRow) {
                cellRow = y / cell;
                const QRgb* top = row(source, cellRow * cell);
                for (size_t i = 0; i < cells.size(); ++i) {
                    const QRgb p = top[i * size_t(cell)];
                    cells[i] = Blend(QColor(p).darker(130), tint)(std::min(255, gray(p) / 3));
                }
            }
            return cells[size_t(x / cell)];
        });
        break;
    }
    case 3: { // neon outlines on a dark ground
        const QImage source = image;
        const auto neon = blendTable(QColor(8, 6, 20), tint);
        mapPixels(image, [&](QRgb, int x, int y) {
            const QRgb* line = row(source, y);
            // On the last row or column the pixel is compared with itself, which adds no edge and
            // keeps the read inside the image.
            const QRgb* below = row(source, std::min(y + 1, source.height() - 1));
            const int right = gray(line[std::min(x + 1, source.width() - 1)]);
            const int down = gray(below[x]);
            const int here = gray(line[x]);
            const int edge = std::min(255, 4 * (std::abs(right - here) + std::abs(down - here)));
            return neon[size_t(edge)];
        });
        break;
    }
    default: { // warm glow with a vignette
        const int red = tint.red();
        const int green = tint.green() * 3 / 4;
        const int blue = tint.blue() / 2;
        mapPixels(image, [&](QRgb p, int x, int y) {
            const double dx = (x - image.width() / 2.0) / image.width();
            const double dy = (y - image.height() / 2.0) / image.height();
            // The centre gives 1.25, held to 1. A corner, where dx * dx + dy * dy is 0.5, gives
            // -0.35, held to 0.25.
            const double fade = std::clamp(1.25 - 1.6 * (dx * dx + dy * dy) * 2, 0.25, 1.0);
            const auto tone = [&](int c, int t) {
                return int(std::min(255.0, (c + t) / 1.6 * fade));
            };
            return qRgb(tone(qRed(p), red), tone(qGreen(p), green), tone(qBlue(p), blue));
        });
        break;
    }
    }

    QPainter painter(&image);
    const int border = std::max(4, std::min(image.width(), image.height()) / 40);
    painter.setPen(QPen(tint, border));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the rectangle, so insetting by half its width keeps the whole stroke
    // inside the picture.
    painter.drawRect(
        QRectF(image.rect()).adjusted(border / 2.0, border / 2.0, -border / 2.0, -border / 2.0));
    return image;
}

QByteArray PictureStyler::restyle(const QByteArray& photo, const QString& look) {
    QImage image;
    if (!image.loadFromData(photo)) {
        return {};
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    restyled(std::move(image), look).save(&buffer, "JPEG", 88);
    return jpeg;
}

} // namespace glimmora
