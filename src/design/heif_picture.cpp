#include "design/heif_picture.h"

#include "base/app_error.h"

#include <QSemaphore>

#include <algorithm>
#include <cmath>
#include <libheif/heif.h>
#include <mutex>
#include <vector>

namespace glimmora {

namespace {

void initialiseOnce() {
    static std::once_flag once;
    // Never undone: the library stays in use for the life of the process.
    std::call_once(once, [] { heif_init(nullptr); });
}

[[noreturn]] void refuseTooLarge() {
    throw AppError::plain(QStringLiteral("Invalid image data: picture too large"));
}

[[noreturn]] void raise(const heif_error& error) {
    if (error.subcode == heif_suberror_Security_limit_exceeded) {
        refuseTooLarge();
    }
    throw AppError::plain(
        QStringLiteral("Invalid image data: %1").arg(QString::fromUtf8(error.message).trimmed()));
}

QSize handleSize(const heif_image_handle* handle) {
    return {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)};
}

// A thumbnail only stands in for the picture when it shows the same proportions.
bool sameProportions(QSize a, QSize b) {
    return std::abs(double(a.width()) / a.height() - double(b.width()) / b.height()) <
           0.01 * double(a.width()) / a.height();
}

// HEIF has no scaled decoding: every decode holds the whole picture, in the decoder's colours
// and then in RGB, about 8 bytes a pixel at its peak, 1 more with alpha and 1 more for a picture
// kept whole, whose copy is made while the decoder's RGB picture is still there (measured on a
// 48-megapixel HEIC and by bench_heif_pictures). However many threads decode, together they
// hold no more than the budget, and the budget holds the largest picture accepted, so every
// decode takes its whole share.
constexpr double decodeBytesPerPixel(bool alpha, bool whole) {
    return 8 + (alpha ? 1 : 0) + (whole ? 1 : 0);
}
constexpr qint64 mebibyte = 1024 * 1024;
constexpr int decodingBudgetMiB = int(
    (qint64(HeifPicture::maxPixels * decodeBytesPerPixel(true, true)) + mebibyte - 1) / mebibyte);

QSemaphore& decodingBudget() {
    static QSemaphore budget(decodingBudgetMiB);
    return budget;
}

class BudgetShare {
public:
    explicit BudgetShare(int mib) : m_mib(std::max(mib, 1)) {
        if (m_mib > decodingBudgetMiB) {
            refuseTooLarge();
        }
        decodingBudget().acquire(m_mib);
    }
    ~BudgetShare() { decodingBudget().release(m_mib); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    int m_mib;
};

// Averages each `factor` × `factor` block of the decoder's pixels into one: as cheap a reduction
// as a JPEG's scaled decoding, and no full-size copy. Columns and rows left over at the right and
// bottom (fewer than `factor`) are dropped.
QImage reduced(const uint8_t* plane, int stride, QSize size, bool alpha, bool premultiplied,
               int factor) {
    const int channels = alpha ? 4 : 3;
    const int width = size.width() / factor;
    const int height = size.height() / factor;
    QImage image(width, height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    const uint32_t area = uint32_t(factor) * uint32_t(factor);
    std::vector<uint32_t> sums(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const uint8_t* source = plane + size_t(y * factor + dy) * size_t(stride);
            for (int x = 0; x < width; ++x) {
                uint32_t* sum = &sums[size_t(x) * 4];
                for (int dx = 0; dx < factor; ++dx, source += channels) {
                    // Colours are weighed by their alpha, so that clear pixels add no colour.
                    const uint32_t weight = alpha && !premultiplied ? source[3] : 255;
                    sum[0] += source[0] * weight;
                    sum[1] += source[1] * weight;
                    sum[2] += source[2] * weight;
                    sum[3] += alpha ? source[3] : 255;
                }
            }
        }
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint32_t colourArea = area * 255;
        for (int x = 0; x < width; ++x) {
            const uint32_t* sum = &sums[size_t(x) * 4];
            target[x] =
                qRgba(int((sum[0] + colourArea / 2) / colourArea),
                      int((sum[1] + colourArea / 2) / colourArea),
                      int((sum[2] + colourArea / 2) / colourArea), int((sum[3] + area / 2) / area));
        }
    }
    return image;
}

struct StoredPicture {
    std::shared_ptr<heif_image_handle> handle;
    QSize size;
};

// The smallest stored picture (the primary one or a thumbnail of it) that still covers `target`.
StoredPicture smallestCovering(const std::shared_ptr<heif_image_handle>& primary, QSize primarySize,
                               QSize target) {
    StoredPicture chosen{primary, primarySize};
    const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
    std::vector<heif_item_id> ids(static_cast<size_t>(std::max(count, 0)));
    if (count > 0) {
        heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), count);
    }
    for (const heif_item_id id : ids) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary.get(), id, &thumbnail).code != heif_error_Ok) {
            continue;
        }
        std::shared_ptr<heif_image_handle> held(thumbnail, heif_image_handle_release);
        const QSize size = handleSize(thumbnail);
        if (size.width() >= target.width() && size.height() >= target.height() &&
            size.width() < chosen.size.width() && sameProportions(size, primarySize)) {
            chosen = {held, size};
        }
    }
    return chosen;
}

using DecodedImage = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

DecodedImage decodeStored(heif_image_handle* handle, bool alpha) {
    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(
        handle, &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok) {
        raise(error);
    }
    return DecodedImage(decoded, heif_image_release);
}

// The decoded pixels reduced by a whole factor towards `target`, in the formats the rest of the
// program draws fastest; null when no image could be made.
QImage reducedTowards(const heif_image* decoded, bool alpha, bool premultiplied, QSize target) {
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const QSize planeSize(heif_image_get_width(decoded, heif_channel_interleaved),
                          heif_image_get_height(decoded, heif_channel_interleaved));
    if (plane == nullptr || planeSize.isEmpty()) {
        throw AppError::plain(QStringLiteral("Invalid image data: no pixels"));
    }
    // Sums of up to 64 × 64 weighed pixels stay within 32 bits; Qt scales on from there.
    const int factor = std::clamp(
        std::min(planeSize.width() / target.width(), planeSize.height() / target.height()), 1, 64);
    if (factor > 1) {
        return reduced(plane, stride, planeSize, alpha, premultiplied, factor);
    }
    const QImage view(
        plane, planeSize.width(), planeSize.height(), stride,
        alpha ? (premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888)
              : QImage::Format_RGB888);
    return view.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

} // namespace

bool HeifPicture::recognises(const QByteArray& head) {
    initialiseOnce();
    const auto* data = reinterpret_cast<const uint8_t*>(head.constData());
    return heif_check_filetype(data, static_cast<int>(head.size())) == heif_filetype_yes_supported;
}

HeifPicture::HeifPicture(const QByteArray& bytes) : m_bytes(bytes) {
    initialiseOnce();
    m_context.reset(heif_context_alloc(), heif_context_free);
    // Callers already decode several pictures at once; tiles of one are decoded in turn.
    heif_context_set_max_decoding_threads(m_context.get(), 0);
    // A few dozen bytes can declare a picture of any size: refused from its header, before
    // anything is decoded.
    heif_context_set_maximum_image_size_limit(m_context.get(), maxSide);
    // The context reads the bytes where they are; `m_bytes` keeps them for as long.
    heif_error error = heif_context_read_from_memory_without_copy(
        m_context.get(), m_bytes.constData(), static_cast<size_t>(m_bytes.size()), nullptr);
    if (error.code != heif_error_Ok) {
        raise(error);
    }
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(m_context.get(), &primary);
    if (error.code != heif_error_Ok) {
        raise(error);
    }
    m_primary.reset(primary, heif_image_handle_release);
    m_size = handleSize(primary);
    if (m_size.isEmpty()) {
        throw AppError::plain(QStringLiteral("Invalid image data: empty picture"));
    }
    if (qint64(m_size.width()) * m_size.height() > maxPixels) {
        refuseTooLarge();
    }
}

HeifPicture::~HeifPicture() = default;

QImage HeifPicture::decode(QSize target, int allocationLimitMb) const {
    if (target.isEmpty() || target.width() > m_size.width() || target.height() > m_size.height()) {
        target = m_size;
    }
    const StoredPicture chosen = smallestCovering(m_primary, m_size, target);
    // The caller's limit in the other decoders' measure: four bytes a pixel of the result.
    const double pixels = double(chosen.size.width()) * chosen.size.height();
    if (pixels * 4 > double(allocationLimitMb) * mebibyte) {
        refuseTooLarge();
    }

    const bool alpha = heif_image_handle_has_alpha_channel(chosen.handle.get()) != 0;
    const bool premultiplied = heif_image_handle_is_premultiplied_alpha(chosen.handle.get()) != 0;
    const bool whole =
        chosen.size.width() < 2 * target.width() || chosen.size.height() < 2 * target.height();
    const BudgetShare share(int(std::ceil(pixels * decodeBytesPerPixel(alpha, whole) / mebibyte)));

    DecodedImage decoded = decodeStored(chosen.handle.get(), alpha);
    QImage image = reducedTowards(decoded.get(), alpha, premultiplied, target);
    decoded.reset();
    if (image.isNull()) {
        refuseTooLarge();
    }
    if (image.size() != target) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace glimmora
