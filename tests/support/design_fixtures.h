#pragma once

#include "base/app_paths.h"
#include "base/json_values.h"
#include "design/design_geometry.h"
#include "event/event_files.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace glimmora::test {

// Small pictures drawn here rather than stored: what each test needs to see is in its colours.

// Three vertical bands, so a cover crop shows which part survived.
inline QImage bandedPhoto(int width, int height, QColor left, QColor middle, QColor right) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int third = width / 3;
    painter.fillRect(0, 0, third, height, left);
    painter.fillRect(third, 0, width - 2 * third, height, middle);
    painter.fillRect(width - third, 0, third, height, right);
    return image;
}

// A guest-like photo: a sky, a sun and a hill, so goldens show the crop and the cut.
inline QImage scenePhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 220, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.65, height * 0.35), height * 0.15, height * 0.15);
    painter.setBrush(QColor(40, 140, 70));
    painter.drawEllipse(QPointF(width * 0.3, height * 1.1), width * 0.6, height * 0.45);
    return image;
}

inline QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A JPEG whose EXIF data says the camera was turned (orientation 6: rotate 90° clockwise).
inline QByteArray jpegWithOrientation(const QImage& stored, quint16 orientation) {
    const QByteArray jpeg = encode(stored, "jpg", 95);
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);          // big-endian, first directory at 8
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, 1 value
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4); // no next directory
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = payload.size() + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A frame picture: a solid rim in `rim`, transparent where the reference square shows.
inline QImage holeFrame(QSize size, const QString& shape, QColor rim) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(rim);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(designShapePath(designPhotoShape(shape), referencePhotoRect(QSizeF(size))),
                     Qt::black);
    return image;
}

// A five-pointed star, opaque inside only: an operator's own shape picture.
inline QImage starMask(int side = 200) {
    QImage mask(side, side, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF star;
    const double centre = side / 2.0;
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0 ? 0.49 : 0.2) * side;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(centre + radius * std::cos(angle), centre + radius * std::sin(angle));
    }
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(star);
    return mask;
}

struct GuestFixture {
    QString id;
    QString name = "Ann";
    QString message = "Hello";
    QString uploadedAt;
    QString photoFileName; // default: photo_{id}.jpg
    QByteArray photo;
};

inline QString photosFolder(const QString& eventFolder) {
    return joinPath(eventFolder, "Photos");
}

inline void addGuest(const QString& eventFolder, const GuestFixture& g) {
    const QString photo = g.photoFileName.isEmpty() ? "photo_" + g.id + ".jpg" : g.photoFileName;
    Json record = Json::object();
    record["eventId"] = "1";
    record["submissionId"] = g.id.toStdString();
    record["photoFileName"] = photo.toStdString();
    record["guestName"] = g.name.toStdString();
    record["guestMessage"] = g.message.toStdString();
    record["deviceId"] = nullptr;
    record["uploadedAt"] = g.uploadedAt.toStdString();
    writeFile(joinPath(photosFolder(eventFolder), "photo_" + g.id + ".json"), dumpJson(record));
    writeFile(joinPath(photosFolder(eventFolder), photo), g.photo);
}

} // namespace glimmora::test
