#include "jpeg_photo_generator.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

constexpr int commentMarker = 0xFE;
// A segment's length field counts itself, so a segment holds at most 65533 bytes of payload.
constexpr qint64 largestSegment = 2 + 65535;
constexpr qint64 smallestSegment = 2 + 2;
constexpr int smallestSide = 16;
// 5600 x 4200: a 24-megapixel camera, decodable within Qt's default allocation limit.
constexpr int largestSide = 5600;
constexpr int higherQualities[] = {90, 95, 98};
constexpr int attempts = 6;

QSize sizeForPixels(double pixels) {
    // 4:3, like most phone cameras.
    const int width =
        std::clamp(int(std::sqrt(std::max(pixels, 1.0) * 4.0 / 3.0)), smallestSide, largestSide);
    return {width, std::max(smallestSide * 3 / 4, width * 3 / 4)};
}

// xorshift32: fast and repeatable; the picture needs no better randomness.
quint32 nextRandom(quint32& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

QImage JpegPhotoGenerator::paint(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    quint32 state = seed * 2654435761u + 0x9E3779B9u;
    if (state == 0) {
        state = 1;
    }
    const int baseRed = int(nextRandom(state) % 160);
    const int baseGreen = int(nextRandom(state) % 160);
    const int baseBlue = int(nextRandom(state) % 160);
    const int width = size.width();
    const int height = size.height();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int down = y * 95 / height;
        for (int x = 0; x < width; ++x) {
            const int across = x * 95 / width;
            const int noise = int(nextRandom(state) & 0x3F) - 32;
            line[x] = qRgb(std::clamp(baseRed + across + noise, 0, 255),
                           std::clamp(baseGreen + down + noise / 2, 0, 255),
                           std::clamp(baseBlue + (across + down) / 2 - noise / 2, 0, 255));
        }
    }
    return image;
}

QByteArray JpegPhotoGenerator::encode(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QByteArray JpegPhotoGenerator::generate(qint64 targetBytes, quint32 seed) {
    // Padding needs room for at least one segment.
    const qint64 budget = targetBytes - smallestSegment;
    const QSize probeSize(320, 240);
    const double probeBytes = double(encode(paint(probeSize, seed), quality).size());
    double pixels = 0.95 * double(budget) * double(probeSize.width() * probeSize.height()) /
                    std::max(probeBytes, 1.0);
    QByteArray best;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QSize size = sizeForPixels(pixels);
        const QByteArray bytes = encode(paint(size, seed), quality);
        if (bytes.size() <= budget && bytes.size() > best.size()) {
            best = bytes;
        }
        if (size.width() == largestSide && best.size() < budget * 9 / 10) {
            // A larger photo than the camera gives: spend more bytes on each pixel instead.
            const QImage image = paint(size, seed);
            for (const int higher : higherQualities) {
                const QByteArray finer = encode(image, higher);
                if (finer.size() > budget) {
                    break;
                }
                best = finer;
            }
            break;
        }
        if (best.size() >= budget * 9 / 10 ||
            (size.width() == smallestSide && bytes.size() > budget)) {
            break;
        }
        // The size follows the pixel count, except for the fixed headers of small pictures,
        // which a squared ratio outruns when shrinking.
        const double ratio = double(budget) / double(std::max<qsizetype>(bytes.size(), 1));
        pixels *= 0.97 * (ratio < 1 ? ratio * ratio : ratio);
    }
    if (best.isEmpty()) {
        // Even the smallest picture is too large at this quality: lower it instead.
        const QImage image = paint(sizeForPixels(0), seed);
        for (const int lower : {50, 20, 5, 1}) {
            best = encode(image, lower);
            if (best.size() <= budget) {
                break;
            }
        }
    }
    return padToSize(best, targetBytes);
}

QByteArray JpegPhotoGenerator::padToSize(const QByteArray& jpeg, qint64 targetBytes) {
    qint64 missing = targetBytes - jpeg.size();
    if (missing < smallestSegment || jpeg.size() < 2) {
        return jpeg;
    }
    static const QByteArray filler = QByteArrayLiteral("glimmora device simulator padding. ");
    QByteArray padded;
    padded.reserve(targetBytes);
    padded.append(jpeg.left(2));
    while (missing > 0) {
        qint64 segment = std::min(missing, largestSegment);
        if (missing - segment > 0 && missing - segment < smallestSegment) {
            // Leave enough for a last segment.
            segment = missing - smallestSegment;
        }
        const qint64 length = segment - 2;
        padded.append(char(0xFF));
        padded.append(char(commentMarker));
        padded.append(char((length >> 8) & 0xFF));
        padded.append(char(length & 0xFF));
        for (qint64 written = 0; written < length - 2; written += filler.size()) {
            padded.append(filler.constData(),
                          qsizetype(std::min<qint64>(filler.size(), length - 2 - written)));
        }
        missing -= segment;
    }
    padded.append(jpeg.mid(2));
    return padded;
}

} // namespace glimmora
