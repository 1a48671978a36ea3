#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

struct heif_context;
struct heif_image_handle;

namespace glimmora {

// A HEIF picture, an iPhone's HEIC among them, known by its content whatever its file is
// called. The rotation, mirroring and cut stored in the container are applied when decoding;
// an EXIF orientation inside is not, since the container's own is the one that counts.
// Blocking; safe on any thread.
class HeifPicture {
public:
    // The largest picture decoded: an iPhone's 48-megapixel photo (8064 × 6048) fits. Larger
    // ones are refused from their header, as is a side longer than `maxSide`.
    static constexpr qint64 maxPixels = 50'000'000;
    static constexpr int maxSide = 16384;

    // True when `head`, the first few dozen bytes of a file, begin a HEIF picture that can be
    // decoded.
    static bool recognises(const QByteArray& head);

    // Raises a plain error for data that is not a readable HEIF picture, or one too large.
    explicit HeifPicture(const QByteArray& bytes);
    ~HeifPicture();
    HeifPicture(const HeifPicture&) = delete;
    HeifPicture& operator=(const HeifPicture&) = delete;

    // Upright, as decoded.
    QSize size() const { return m_size; }

    // The picture upright at `target` (its full size when empty), which keeps its proportions.
    // HEIF decodes only at the sizes stored in the file, so the smallest one that is no smaller
    // than `target` (the picture or a thumbnail of it) is decoded and then scaled down.
    // Pictures that would take more than `allocationLimitMb` megabytes decoded (at four bytes a
    // pixel, as the other decoders count) are refused. Waits while other threads' HEIF decodes
    // hold the memory this one needs: all of them together stay within one budget of the
    // process.
    QImage decode(QSize target, int allocationLimitMb) const;

private:
    QByteArray m_bytes;
    std::shared_ptr<heif_context> m_context;
    std::shared_ptr<heif_image_handle> m_primary;
    QSize m_size;
};

} // namespace glimmora
