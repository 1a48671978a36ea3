#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace glimmora {

// Photo-like JPEGs of a chosen byte size: a colour gradient under noise, so that the encoder has
// real work and the server receives a picture that decodes.
class JpegPhotoGenerator {
public:
    static constexpr int quality = 85;

    // A decodable JPEG of exactly `targetBytes` (at least a few hundred); each seed differs.
    static QByteArray generate(qint64 targetBytes, quint32 seed);
    // The same picture with comment segments after its start marker, so that it grows to
    // exactly `targetBytes`; unchanged when that is less than 4 bytes more than it has.
    static QByteArray padToSize(const QByteArray& jpeg, qint64 targetBytes);

private:
    static QImage paint(QSize size, quint32 seed);
    static QByteArray encode(const QImage& image, int quality);
};

} // namespace glimmora
