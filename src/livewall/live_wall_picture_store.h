#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QString>

#include <memory>

namespace glimmora {

// The decoded pictures of one live wall, safe to use from the threads that draw its cards.
// Design pictures (background, logo, frame, mask) are decoded once per path and scaled once per
// size; guest photos are decoded at the size they are shown, never at full resolution, and kept
// until their photo leaves the wall.
class LiveWallPictureStore {
public:
    enum class Fit {
        // Fills the size, cut at the centre.
        Cover,
        // Inside the size, proportions kept.
        Contain,
        // Exactly the size.
        Stretch,
    };

    // The wall holds far fewer pixels than an export; a picture that would need more is refused
    // rather than taking the wall's memory.
    static constexpr int allocationLimitMb = 256;

    // Blocking. A null image when the picture cannot be read or decoded; a failure is kept, so a
    // broken file is not read again for every card.
    QImage designPicture(const QString& path, QSize size, Fit fit);
    // The alpha of a custom shape picture, stretched to the size.
    QImage maskAlpha(const QString& path, QSize size);
    // A square of `side` pixels covered by the photo, cut at the centre.
    QImage photoSquare(const QString& path, qint64 modifiedStamp, int side);

    // Photos of other paths are released; design pictures of other paths too.
    void retainPhotos(const QSet<QString>& paths);
    void retainDesignPictures(const QSet<QString>& paths);

    // The photo squares held now (for tests and benchmarks).
    int photoCount() const;

private:
    struct Source {
        // Guards the decoding, so two threads asking at once decode once.
        QMutex mutex;
        bool decoded = false;
        QImage picture;
        QHash<QString, QImage> variants;
    };
    struct Photo {
        QMutex mutex;
        qint64 modifiedStamp = 0;
        int side = 0;
        bool decoded = false;
        QImage square;
    };

    std::shared_ptr<Source> source(const QString& key);
    std::shared_ptr<Photo> photo(const QString& path);

    mutable QMutex m_mutex;
    QHash<QString, std::shared_ptr<Source>> m_sources;
    QHash<QString, std::shared_ptr<Photo>> m_photos;
};

} // namespace glimmora
