#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace glimmora {

// The photos that the devices send, taken in turn: generated JPEGs or the pictures of a folder.
class PhotoSource {
public:
    // Files together larger than this are refused; they are all held in memory.
    static constexpr qint64 largestFolderBytes = qint64(1) << 30;

    // `count` different JPEGs of exactly `bytes` each.
    static PhotoSource generated(qint64 bytes, int count);
    // The folder's pictures (by suffix, in name order); nothing, with `error` set, when there are
    // none or one is empty or larger than the server accepts.
    static std::optional<PhotoSource> fromFolder(const QString& folder, QString* error);

    int count() const { return int(m_photos.size()); }
    // Any index: the photos repeat in turn.
    const QByteArray& photo(int index) const;
    const QString& fileName(int index) const;
    const QByteArray& mediaType(int index) const;

private:
    struct Photo {
        QByteArray bytes;
        QString fileName;
        QByteArray mediaType;
    };
    const Photo& at(int index) const;

    QList<Photo> m_photos;
};

} // namespace glimmora
