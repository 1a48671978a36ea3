/*
 * Paints a synthetic photo from a seed and encodes it as JPEG in memory, so benchmarks need no
 * picture files. The steps can be used apart or chained through phoneLikeJpeg, and an encoding
 * failure ends the benchmark through fail().
 */
#pragma once

#include "bench_support.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

// Pictures for the benchmarks that draw: guest photos with a phone photo's detail.
namespace glimmora::bench {

// A sky, scattered shapes and sensor grain: the grain is what makes a phone's JPEG megabytes
// rather than kilobytes, and decode at a phone photo's pace.
inline QImage phoneLikePicture(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    // All the randomness comes from this generator in a fixed order, so the same size and seed
    // give the same picture. Adding a draw changes everything after it.
    QRandomGenerator random(seed);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 150, 220));
    sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 120, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    // One shape per 20,000 pixels keeps the density equal across sizes: 4000x3000 gets 600. Their
    // radii there run from 2 to just under 102.
    const int shapes = size.width() * size.height() / 20000;
    for (int i = 0; i < shapes; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 140, 200, 160));
        const double r = random.bounded(size.width() / 40.0) + 2;
        painter.drawEllipse(
            QPointF(random.bounded(double(size.width())), random.bounded(double(size.height()))), r,
            r);
    }
    // The painter must let go of the image before its rows are edited directly.
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Yields -12 to 12, added alike to red, green and blue, so the grain changes
            // brightness. Clamping stops 250 + 12 from spilling into the neighbouring channel.
            const int grain = int(random.bounded(25)) - 12;
            row[x] = qRgb(std::clamp(qRed(row[x]) + grain, 0, 255),
                          std::clamp(qGreen(row[x]) + grain, 0, 255),
                          std::clamp(qBlue(row[x]) + grain, 0, 255));
        }
    }
    return image;
}

inline QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        fail(QStringLiteral("could not encode a JPEG"));
    }
    return bytes;
}

inline QByteArray phoneLikeJpeg(QSize size, quint32 seed, int quality) {
    return encodeJpeg(phoneLikePicture(size, seed), quality);
}

} // namespace glimmora::bench
