#include "picture_styler.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

constexpr int maxSide = 1024;

int gray(QRgb pixel) {
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
}

QRgb mix(const QColor& dark, const QColor& light, int level) {
    const auto lerp = [level](int a, int b) { return a + (b - a) * level / 255; };
    return qRgb(lerp(dark.red(), light.red()), lerp(dark.green(), light.green()),
                lerp(dark.blue(), light.blue()));
}

template <typename Pixel> void mapPixels(QImage& image, Pixel pixel) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = pixel(line[x], x, y);
        }
    }
}

} // namespace

QImage PictureStyler::restyled(QImage image, const QString& look) {
    if (image.width() > maxSide || image.height() > maxSide) {
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    const QByteArray digest = QCryptographicHash::hash(look.toUtf8(), QCryptographicHash::Sha256);
    const auto byte = [&digest](int i) { return int(quint8(digest[i])); };
    const QColor tint = QColor::fromHsv(byte(1) * 359 / 255, 200, 255);
    const QColor shadow = QColor::fromHsv((byte(1) * 359 / 255 + 180) % 360, 220, 60);

    switch (byte(0) % 5) {
    case 0: // duotone between the style's two colours
        mapPixels(image, [&](QRgb p, int, int) { return mix(shadow, tint, gray(p)); });
        break;
    case 1: { // poster colours
        const int levels = 3 + byte(2) % 3;
        const int step = 255 / (levels - 1);
        mapPixels(image, [&](QRgb p, int, int) {
            const auto cut = [&](int c) { return std::min(255, (c + step / 2) / step * step); };
            return qRgb(cut(qRed(p)), cut(qGreen(p) * 3 / 4 + tint.green() / 4),
                        cut(qBlue(p) * 3 / 4 + tint.blue() / 4));
        });
        break;
    }
    case 2: { // mosaic
        const int cell = std::max(6, std::min(image.width(), image.height()) / 48);
        const QImage source = image;
        mapPixels(image, [&](QRgb, int x, int y) {
            const QRgb p = source.pixel(x / cell * cell, y / cell * cell);
            return mix(QColor(p).darker(130), tint, std::min(255, gray(p) / 3));
        });
        break;
    }
    case 3: { // neon outlines on a dark ground
        const QImage source = image;
        mapPixels(image, [&](QRgb, int x, int y) {
            const int right = gray(source.pixel(std::min(x + 1, source.width() - 1), y));
            const int down = gray(source.pixel(x, std::min(y + 1, source.height() - 1)));
            const int here = gray(source.pixel(x, y));
            const int edge = std::min(255, 4 * (std::abs(right - here) + std::abs(down - here)));
            return mix(QColor(8, 6, 20), tint, edge);
        });
        break;
    }
    default: // warm glow with a vignette
        mapPixels(image, [&](QRgb p, int x, int y) {
            const double dx = (x - image.width() / 2.0) / image.width();
            const double dy = (y - image.height() / 2.0) / image.height();
            const double fade = std::clamp(1.25 - 1.6 * (dx * dx + dy * dy) * 2, 0.25, 1.0);
            const auto tone = [&](int c, int t) {
                return int(std::min(255.0, (c + t) / 1.6 * fade));
            };
            return qRgb(tone(qRed(p), tint.red()), tone(qGreen(p), tint.green() * 3 / 4),
                        tone(qBlue(p), tint.blue() / 2));
        });
        break;
    }

    QPainter painter(&image);
    const int border = std::max(4, std::min(image.width(), image.height()) / 40);
    painter.setPen(QPen(tint, border));
    painter.setBrush(Qt::NoBrush);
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
