/*
 * Lets ZXing look for a QR code in an 8-bit grey copy and returns the payload bytes.
 */
#include "support/qr_reading.h"

#include <ZXing/ReadBarcode.h>

namespace glimmora::test {

std::optional<QByteArray> readQrCode(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The view points into grey's pixels, so grey must outlive it; QImage pads rows to four bytes,
    // hence the stride.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    const auto& bytes = result.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace glimmora::test
