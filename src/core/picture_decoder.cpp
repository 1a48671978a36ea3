#include "picture_decoder.h"

#include "app_error.h"
#include "file_system.h"

#include <QBuffer>
#include <QImageReader>

namespace glimmora {

QImage PictureDecoder::decodeFile(const QString& path) {
    return decode(FileSystem::readAll(path));
}

QImage PictureDecoder::decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader, and with it the decoder, ends here whatever happens.
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Guest photos run to tens of megapixels; the export bounds how many are decoded at once.
    reader.setAllocationLimit(1024);
    QImage image = reader.read();
    if (image.isNull()) {
        throw AppError::plain(QStringLiteral("Invalid image data: %1").arg(reader.errorString()));
    }
    return image;
}

} // namespace glimmora
