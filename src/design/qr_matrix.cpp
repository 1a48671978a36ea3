/*
 * Turns text into a square grid of dark and light modules with libqrencode, and draws that grid as
 * a picture. Encoding returns a null matrix for empty text or a failed encode, and drawing answers
 * a null matrix with a null image, so the two can be chained without a check between them.
 */
#include "design/qr_matrix.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace glimmora {

QrMatrix QrMatrix::encode(const QString& text) {
    QrMatrix matrix;
    if (text.isEmpty()) {
        return matrix;
    }
    // A named local keeps the bytes alive while the encoder reads them through a raw pointer.
    const QByteArray utf8 = text.toUtf8();
    // Case-sensitive byte mode: a join link's token is case-sensitive.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        return matrix;
    }
    matrix.m_side = code->width;
    matrix.m_dark.resize(qsizetype(code->width) * code->width);
    for (qsizetype i = 0; i < matrix.m_dark.size(); ++i) {
        // Bit 0 is the module's colour; the other bits describe its role.
        matrix.m_dark[i] = (code->data[i] & 1) != 0;
    }
    return matrix;
}

QImage QrMatrix::image(int modulePixels, int quietZone, QRgb dark, QRgb light) const {
    if (isNull() || modulePixels < 1) {
        return {};
    }
    const int quiet = std::max(0, quietZone);
    // 21 modules with a quiet zone of 4, at 10 pixels each, give (21 + 8) * 10 = 290.
    const int side = (m_side + 2 * quiet) * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(light);
    for (int y = 0; y < m_side; ++y) {
        for (int row = 0; row < modulePixels; ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine((quiet + y) * modulePixels + row));
            for (int x = 0; x < m_side; ++x) {
                if (isDark(x, y)) {
                    std::fill_n(line + (quiet + x) * modulePixels, modulePixels, dark);
                }
            }
        }
    }
    return image;
}

} // namespace glimmora
