#include "ui/dashboard/qr_code_view.h"

#include "ui/kit/theme.h"

#include <QPainter>
#include <QtMath>
#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace glimmora {

namespace {

// One pixel per module, grayscale, no quiet zone; null when the text cannot be encoded.
QImage encodeModules(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    const QByteArray utf8 = text.toUtf8();
    // Case-sensitive byte mode: the join link's token is case-sensitive.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        return {};
    }
    const int side = code->width;
    QImage modules(side, side, QImage::Format_Grayscale8);
    const int dark = qGray(Theme::qrDark);
    const int light = qGray(Theme::qrLight);
    for (int y = 0; y < side; ++y) {
        uchar* row = modules.scanLine(y);
        for (int x = 0; x < side; ++x) {
            // Bit 0 is the module's colour; the other bits describe its role.
            row[x] = (code->data[y * side + x] & 1) ? dark : light;
        }
    }
    return modules;
}

QImage scaledModules(const QImage& modules, int modulePixels, int quietZoneModules) {
    const int quiet = std::max(0, quietZoneModules);
    const int side = (modules.width() + 2 * quiet) * modulePixels;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(qGray(Theme::qrLight));
    const int offset = quiet * modulePixels;
    for (int y = 0; y < side - 2 * offset; ++y) {
        const uchar* source = modules.constScanLine(y / modulePixels);
        uchar* row = image.scanLine(offset + y) + offset;
        for (int x = 0; x < side - 2 * offset; ++x) {
            row[x] = source[x / modulePixels];
        }
    }
    return image;
}

} // namespace

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {}

void QrCodeView::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    m_modules = encodeModules(text);
    m_shown = QImage();
    setAccessibleDescription(text);
    update();
}

QImage QrCodeView::render(const QString& text, int modulePixels, int quietZoneModules) {
    const QImage modules = encodeModules(text);
    if (modules.isNull() || modulePixels < 1) {
        return {};
    }
    return scaledModules(modules, modulePixels, quietZoneModules);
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
    const int across = m_modules.width() + 2 * defaultQuietZoneModules;
    const int modulePixels = std::min(deviceWidth, deviceHeight) / across;
    if (modulePixels < 1) {
        return;
    }
    if (m_shown.isNull() || m_shown.width() != across * modulePixels) {
        m_shown = scaledModules(m_modules, modulePixels, defaultQuietZoneModules);
    }
    // Whole device pixels from the device's origin, so no module straddles two pixels.
    const qreal originX = device.dx();
    const qreal originY = device.dy();
    const int left = qRound(originX) + (deviceWidth - m_shown.width()) / 2;
    const int top = qRound(originY) + (deviceHeight - m_shown.height()) / 2;
    p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    p.drawImage(QPointF(left - originX, top - originY), m_shown);
}

} // namespace glimmora
