/*
 * Decodes pictures from files and keeps the scaled results for the threads that draw cards. A call
 * first finds or makes its entry under m_mutex, then decodes and scales under that entry's own
 * mutex, so slow work on one file does not hold up another. Entries are shared pointers: the
 * retain methods can drop one while a thread still works with it, and that thread finishes on its
 * own reference.
 */
#include "livewall/live_wall_picture_store.h"

#include "design/picture_decoder.h"
#include "design/shape_mask_picture.h"

#include <QMutexLocker>

#include <exception>

namespace glimmora {

namespace {

// One file can serve both as a design picture and as a mask, and the two are decoded differently,
// so a mask's entry is kept under a prefixed key.
const QString maskPrefix = QStringLiteral("mask:");

// The fit is part of the key because the same size gives different pixels under each: Cover at 300
// by 200 gives "300x200/0", Stretch "300x200/2".
QString variantKey(QSize size, int fit) {
    return QStringLiteral("%1x%2/%3").arg(size.width()).arg(size.height()).arg(fit);
}

QImage fitted(const QImage& picture, QSize size, LiveWallPictureStore::Fit fit) {
    using Fit = LiveWallPictureStore::Fit;
    if (picture.isNull() || size.isEmpty()) {
        return {};
    }
    switch (fit) {
    case Fit::Stretch:
        return picture.size() == size
                   ? picture
                   : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case Fit::Contain:
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    case Fit::Cover: {
        // Scaled until both sides reach the size, then cut in the middle: a 400x200 picture for a
        // 100x100 square becomes 200x100, and the copy starts at x = (200 - 100) / 2 = 50, y = 0.
        const QImage covering =
            picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        return covering.copy((covering.width() - size.width()) / 2,
                             (covering.height() - size.height()) / 2, size.width(), size.height());
    }
    }
    return {};
}

// A wall asks for a few sizes of a picture (three card sizes, one wall size); a window resized
// again and again must not pile up the ones it left.
constexpr int maxVariants = 8;

// Call with the entry's mutex held. A full table is emptied rather than trimmed, so the ninth size
// leaves one variant, and sizes still in use are scaled again from the decoded picture.
void remember(QHash<QString, QImage>& variants, const QString& key, const QImage& variant) {
    if (variants.size() >= maxVariants) {
        variants.clear();
    }
    variants.insert(key, variant);
}

} // namespace

std::shared_ptr<LiveWallPictureStore::Source> LiveWallPictureStore::source(const QString& key) {
    QMutexLocker lock(&m_mutex);
    // Indexing adds an empty pointer for an unknown key, filled below under the same lock. The
    // reference points into the hash, so it must not be used after the lock is released; callers
    // get a copy of the pointer.
    std::shared_ptr<Source>& entry = m_sources[key];
    if (!entry) {
        entry = std::make_shared<Source>();
    }
    return entry;
}

std::shared_ptr<LiveWallPictureStore::Photo> LiveWallPictureStore::photo(const QString& path) {
    QMutexLocker lock(&m_mutex);
    std::shared_ptr<Photo>& entry = m_photos[path];
    if (!entry) {
        entry = std::make_shared<Photo>();
    }
    return entry;
}

QImage LiveWallPictureStore::designPicture(const QString& path, QSize size, Fit fit) {
    if (path.isEmpty() || size.isEmpty()) {
        return {};
    }
    const std::shared_ptr<Source> entry = source(path);
    QMutexLocker lock(&entry->mutex);
    if (!entry->decoded) {
        // Set before decoding starts, so a throw leaves the entry decoded with a null picture, and
        // later calls return null without touching the file.
        entry->decoded = true;
        try {
            entry->picture = PictureDecoder::decodeFileToCover(path, 0, allocationLimitMb)
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } catch (const std::exception&) {
            // Left empty: the wall goes on without this picture.
        }
    }
    const QString key = variantKey(size, int(fit));
    const auto known = entry->variants.constFind(key);
    if (known != entry->variants.constEnd()) {
        return *known;
    }
    QImage variant = fitted(entry->picture, size, fit);
    remember(entry->variants, key, variant);
    return variant;
}

QImage LiveWallPictureStore::maskAlpha(const QString& path, QSize size) {
    if (path.isEmpty() || size.isEmpty()) {
        return {};
    }
    const std::shared_ptr<Source> entry = source(maskPrefix + path);
    QMutexLocker lock(&entry->mutex);
    if (!entry->decoded) {
        entry->decoded = true;
        try {
            entry->picture = ShapeMaskPicture::decodeAlpha(path);
        } catch (const std::exception&) {
            // Left empty: the photo is shown uncut.
        }
    }
    const QString key = variantKey(size, -1);
    const auto known = entry->variants.constFind(key);
    if (known != entry->variants.constEnd()) {
        return *known;
    }
    QImage variant = ShapeMaskPicture::scaled(entry->picture, size);
    remember(entry->variants, key, variant);
    return variant;
}

QImage LiveWallPictureStore::photoSquare(const QString& path, qint64 modifiedStamp, int side) {
    if (path.isEmpty() || side <= 0) {
        return {};
    }
    const std::shared_ptr<Photo> entry = photo(path);
    QMutexLocker lock(&entry->mutex);
    // A file replaced in place keeps its path but brings a new stamp, which forces a new decode.
    // One square is held per photo, so another side replaces it.
    if (entry->decoded && entry->modifiedStamp == modifiedStamp && entry->side == side) {
        return entry->square;
    }
    QImage square;
    try {
        square = fitted(PictureDecoder::decodeFileToCover(path, side, allocationLimitMb),
                        QSize(side, side), Fit::Cover)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } catch (const std::exception&) {
        // A photo that cannot be decoded leaves its card without a picture.
    }
    // Recorded after a failure too, with a null square: the file is tried again once its stamp or
    // side changes, or after its entry was released.
    entry->decoded = true;
    entry->modifiedStamp = modifiedStamp;
    entry->side = side;
    entry->square = square;
    return square;
}

void LiveWallPictureStore::retainPhotos(const QSet<QString>& paths) {
    QMutexLocker lock(&m_mutex);
    for (auto it = m_photos.begin(); it != m_photos.end();) {
        it = paths.contains(it.key()) ? std::next(it) : m_photos.erase(it);
    }
}

void LiveWallPictureStore::retainDesignPictures(const QSet<QString>& paths) {
    QMutexLocker lock(&m_mutex);
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        QString path = it.key();
        // The caller passes plain paths, so the prefix is taken off before the lookup; one path
        // then keeps both its picture and its mask.
        if (path.startsWith(maskPrefix)) {
            path.remove(0, maskPrefix.size());
        }
        it = paths.contains(path) ? std::next(it) : m_sources.erase(it);
    }
}

int LiveWallPictureStore::photoCount() const {
    QMutexLocker lock(&m_mutex);
    return int(m_photos.size());
}

} // namespace glimmora
