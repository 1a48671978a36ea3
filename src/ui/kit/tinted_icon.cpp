/*
 * Renders an SVG icon at device resolution, recolours it through its own alpha and keeps the
 * result in the application-wide QPixmapCache, keyed by everything that affects the pixels.
 */
#include "ui/kit/tinted_icon.h"

#include "ui/kit/ui_resources.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtMath>

namespace glimmora {

QString TintedIcon::resourcePath(const QString& name) {
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

QPixmap TintedIcon::pixmap(const QString& name, int side, const QColor& color, qreal dpr) {
    const QString key = QStringLiteral("glimmora-icon:%1:%2:%3:%4")
                            .arg(name)
                            .arg(side)
                            .arg(color.rgba(), 8, 16)
                            .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    initUiResources();
    const QString path = resourcePath(name);
    if (name.isEmpty() || !QFile::exists(path)) {
        return {};
    }
    // Rounded up so that a fractional ratio does not cut the icon short: side 15 at 1.25 is 18.75,
    // giving 19 pixels.
    const int pixels = qCeil(side * dpr);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QSvgRenderer(path).render(&p, QRectF(0, 0, pixels, pixels));
    // SourceIn keeps the alpha already drawn and replaces the colour, so the smooth edges survive
    // while the SVG's own colours are lost.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}

} // namespace glimmora
