/*
 * Gives tinted icons by using white artwork as a stencil. pixmap answers from Qt's pixmap cache
 * when it can; otherwise it asks artwork for a drawing in device pixels, recolours it and caches
 * the result.
 */
#include "ui/kit/tinted_icon.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QtMath>

#include <optional>

namespace glimmora {

namespace {

QString drawingPath(const QString& name, int pixels) {
    return QStringLiteral(":/icons/%1/%2.png").arg(pixels).arg(name);
}

} // namespace

QImage TintedIcon::artwork(const QString& name, int pixels) {
    if (name.isEmpty() || pixels <= 0) {
        return {};
    }
    QImage exact(drawingPath(name, pixels));
    if (!exact.isNull()) {
        return exact;
    }
    // A ratio no drawing was made for: scaling down a larger drawing keeps the strokes sharp.
    std::optional<int> larger;
    std::optional<int> largest;
    const QStringList sizes = QDir(QStringLiteral(":/icons")).entryList(QDir::Dirs);
    for (const QString& size : sizes) {
        // Directory names are read as pixel sizes; one that isn't a number gives 0 and is skipped.
        const int drawn = size.toInt();
        if (drawn <= 0 || !QFile::exists(drawingPath(name, drawn))) {
            continue;
        }
        if (drawn >= pixels && (!larger || drawn < *larger)) {
            larger = drawn;
        }
        if (!largest || drawn > *largest) {
            largest = drawn;
        }
    }
    // With drawings at 24, 36 and 48, a request for 30 scales down the 36, while a request for 60
    // finds nothing larger and scales up the 48.
    const std::optional<int> source = larger ? larger : largest;
    if (!source) {
        return {};
    }
    return QImage(drawingPath(name, *source))
        .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap TintedIcon::pixmap(const QString& name, int side, const QColor& color, qreal dpr) {
    // The key holds everything the result depends on; a new parameter that alters the picture must
    // be added to it.
    const QString key = QStringLiteral("glimmora-icon:%1:%2:%3:%4")
                            .arg(name)
                            .arg(side)
                            .arg(color.rgba(), 8, 16)
                            .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    // Rounded up to whole pixels: a side of 18 at a ratio of 1.25 is 22.5, so 23 are drawn.
    QImage image = artwork(name, qCeil(side * dpr));
    if (image.isNull()) {
        return {};
    }
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // SourceIn keeps the drawing's alpha and takes the fill's colour, so smooth edges survive the
    // tint.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    QPixmap result = QPixmap::fromImage(image);
    // Set before the insert, so that cached copies carry the ratio too.
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}

} // namespace glimmora
