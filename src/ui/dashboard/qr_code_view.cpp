/*
 * Encodes a text into modules when it changes and paints them from an image cached at the current
 * module size. Painting measures the room in device pixels, takes the largest whole module size
 * and undoes the painter's scale, so that image pixels land one to one on device pixels.
 */
#include "ui/dashboard/qr_code_view.h"

#include "design/qr_matrix.h"
#include "ui/kit/theme.h"

#include <QPainter>
#include <QtMath>

namespace glimmora {

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {}

void QrCodeView::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    m_modules = QrMatrix::encode(text);
    // paintEvent() checks the cache by width alone, so another text with a code of the same size
    // would otherwise keep the old image.
    m_shown = QImage();
    setAccessibleDescription(text);
    update();
}

QImage QrCodeView::render(const QString& text, int modulePixels, int quietZoneModules) {
    return QrMatrix::encode(text).image(modulePixels, quietZoneModules, Theme::qrDark,
                                        Theme::qrLight);
}

QSize QrCodeView::minimumSizeHint() const {
    return {64, 64};
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.fillRect(rect(), Theme::color(Theme::qrLight));
    if (m_modules.isNull()) {
        return;
    }

    // Work in device pixels: the painter's own scale is the pixel ratio, whether drawing to
    // the screen or rendered into an image of another ratio.
    const QTransform device = p.deviceTransform();
    const qreal ratio = device.m11() > 0 ? device.m11() : 1.0;
    const int deviceWidth = qFloor(width() * ratio);
    const int deviceHeight = qFloor(height() * ratio);
    const int across = m_modules.side() + 2 * defaultQuietZoneModules;
    // The division rounds down: a code of 21 modules is 29 across with its quiet zone, so 162
    // device pixels give 5 per module and an image 145 wide.
    const int modulePixels = std::min(deviceWidth, deviceHeight) / across;
    if (modulePixels < 1) {
        return;
    }
    if (m_shown.isNull() || m_shown.width() != across * modulePixels) {
        m_shown =
            m_modules.image(modulePixels, defaultQuietZoneModules, Theme::qrDark, Theme::qrLight);
    }
    // Whole device pixels from the device's origin, so no module straddles two pixels.
    const qreal originX = device.dx();
    const qreal originY = device.dy();
    const int left = qRound(originX) + (deviceWidth - m_shown.width()) / 2;
    const int top = qRound(originY) + (deviceHeight - m_shown.height()) / 2;
    p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    // The painter adds its origin again, so it is taken off here: an origin of 10.5 rounds to 11,
    // and any fraction cancels out to a whole pixel.
    p.drawImage(QPointF(left - originX, top - originY), m_shown);
}

} // namespace glimmora
