/*
 * Builds HEIC files in memory by two routes. One saves the picture as a PNG and runs the heif-enc
 * program on it; the other drives libheif directly where a turn or a foreign thumbnail is wanted.
 * On both routes the file passes through a temporary folder and is read back before that folder
 * goes. A failed encoding or read gives an empty array, so callers check for that before using the
 * bytes.
 */
#include "support/heif_fixtures.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <libheif/heif.h>
#include <memory>

namespace glimmora::test {

namespace {

constexpr int quality = 90;

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using Encoder = std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)>;
using Image = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// Turns libheif's error struct into a bool and prints the message, so callers only need to return
// early.
bool ok(const heif_error& error) {
    if (error.code != heif_error_Ok) {
        qWarning() << "libheif:" << error.message;
        return false;
    }
    return true;
}

// libheif's HEVC encoder at the fixtures' quality; null, with the reason printed, when there is
// none.
Encoder hevcEncoder(heif_context* context) {
    heif_encoder* encoder = nullptr;
    if (!ok(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder))) {
        // The deleter is a function pointer, so even an empty Encoder must be given one;
        // unique_ptr does not call it for null.
        return {nullptr, heif_encoder_release};
    }
    heif_encoder_set_lossy_quality(encoder, quality);
    return {encoder, heif_encoder_release};
}

// Copies the picture into a new libheif image as 8-bit RGB, three bytes a pixel; an alpha channel
// is lost here.
Image heifImage(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one at a time because both sides may pad them differently. A picture 5
    // pixels wide has 15 bytes of colour in a row, but QImage aligns its rows to 16.
    for (int y = 0; y < rgb.height(); ++y) {
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    }
    return {image, heif_image_release};
}

// EXIF data holding only an orientation, as the TIFF block libheif stores.
QByteArray exifOrientationBlock(int orientation) {
    // The lengths are given explicitly because the data holds zero bytes, at which a plain C
    // string would end.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);
    // The orientation is two bytes, high byte first: 6 is stored as 0 and then 6.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\x00\x00\x00\x00\x00\x00", 6);
    return tiff;
}

// Writes the finished context to a temporary file and returns its bytes; `folder` deletes the file
// on return.
QByteArray written(heif_context* context) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.heic"));
    if (!ok(heif_context_write_to_file(context, QFile::encodeName(path).constData()))) {
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray encodedByHeifEnc(const QImage& picture, const QStringList& options) {
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("picture.png"));
    const QString output = folder.filePath(QStringLiteral("picture.heic"));
    if (!picture.save(input)) {
        return {};
    }
    // The caller's options come first, for example "-q 90 -t 64 -o picture.heic picture.png", with
    // full paths for the two files.
    const QStringList arguments = QStringList(options) << QStringLiteral("-o") << output << input;
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), arguments);
    // A program that cannot be started also ends up here, since waitForFinished() then returns
    // false. The limit is two minutes.
    if (!encoder.waitForFinished(120000) || encoder.exitStatus() != QProcess::NormalExit ||
        encoder.exitCode() != 0) {
        qWarning() << "heif-enc failed (scripts/setup.sh installs it):" << encoder.errorString()
                   << encoder.readAllStandardError();
        return {};
    }
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray heicFromPicture(const QImage& picture, int thumbnailSide) {
    QStringList options{QStringLiteral("-q"), QString::number(quality)};
    if (thumbnailSide > 0) {
        options << QStringLiteral("-t") << QString::number(thumbnailSide);
    }
    return encodedByHeifEnc(picture, options);
}

// An empty `size` makes a null image, which cannot be saved, so the result is empty then too.
QByteArray flatHeic(QSize size) {
    QImage flat(size, QImage::Format_Grayscale8);
    flat.fill(128);
    return encodedByHeifEnc(flat, {QStringLiteral("-q"), QStringLiteral("10"), QStringLiteral("-p"),
                                   QStringLiteral("preset=ultrafast")});
}

QByteArray withDeclaredSize(const QByteArray& heic, QSize declared) {
    QByteArray changed = heic;
    // An "ispe" box: its type, four bytes of version and flags, then width and height.
    for (qsizetype at = changed.indexOf("ispe"); at >= 0 && at + 16 <= changed.size();
         at = changed.indexOf("ispe", at + 4)) {
        qToBigEndian(quint32(declared.width()), changed.data() + at + 8);
        qToBigEndian(quint32(declared.height()), changed.data() + at + 12);
    }
    return changed;
}

QByteArray turnedHeic(const QImage& stored, int exifOrientation) {
    // Declared before the encoder so that it is freed after it: locals are destroyed in reverse
    // order.
    Context context(heif_context_alloc(), heif_context_free);
    const Encoder encoder = hevcEncoder(context.get());
    if (!encoder) {
        return {};
    }
    const Image image = heifImage(stored);
    std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    // libheif numbers the turns as EXIF does.
    options->image_orientation = static_cast<heif_orientation>(exifOrientation);
    heif_image_handle* handle = nullptr;
    if (!ok(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(),
                                      &handle))) {
        return {};
    }
    const QByteArray exif = exifOrientationBlock(exifOrientation);
    const bool added =
        ok(heif_context_add_exif_metadata(context.get(), handle, exif.constData(), exif.size()));
    // The handle is a plain pointer, so it is released by hand, after its last use and before
    // `added` is looked at, which covers both outcomes.
    heif_image_handle_release(handle);
    return added ? written(context.get()) : QByteArray();
}

QByteArray heicWithThumbnail(const QImage& picture, const QImage& other, int thumbnailSide) {
    Context context(heif_context_alloc(), heif_context_free);
    const Encoder encoder = hevcEncoder(context.get());
    if (!encoder) {
        return {};
    }
    const Image main = heifImage(picture);
    heif_image_handle* handle = nullptr;
    if (!ok(heif_context_encode_image(context.get(), main.get(), encoder.get(), nullptr,
                                      &handle))) {
        return {};
    }
    const Image shown = heifImage(other);
    // Attaches `other` to the main image through `handle`, so the main image has to be encoded
    // first. The last null says that no handle to the thumbnail is wanted.
    const bool added = ok(heif_context_encode_thumbnail(
        context.get(), shown.get(), handle, encoder.get(), nullptr, thumbnailSide, nullptr));
    heif_image_handle_release(handle);
    return added ? written(context.get()) : QByteArray();
}

} // namespace glimmora::test
