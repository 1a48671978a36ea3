#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace glimmora::test {

// The bytes a QR code in the picture carries, read as a phone's camera would (ZXing); nothing
// when no code can be read.
std::optional<QByteArray> readQrCode(const QImage& picture);

} // namespace glimmora::test
