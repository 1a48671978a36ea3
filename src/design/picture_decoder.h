#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace glimmora {

// Decodes design pictures and guest photos: the whole file is read, its first frame decoded at
// full resolution and turned upright by its EXIF orientation, so a phone photo never comes out
// sideways. HEIF pictures (an iPhone's HEIC) are known by their content, whatever the file is
// called. Blocking; safe on any thread.
class PictureDecoder {
public:
    // Raises a file-system error for an unreadable file and a plain error for undecodable data.
    static QImage decodeFile(const QString& path);
    static QImage decode(const QByteArray& bytes);
    // A photo that only has to cover a square of `coverSide` pixels: a JPEG at least twice
    // that size in both directions is decoded at a reduced scale that still covers it (the
    // decoder skips detail that would be averaged away anyway).
    // Pictures that would take more than `allocationLimitMb` megabytes decoded are refused.
    static constexpr int defaultAllocationLimitMb = 1024;
    static QImage decodeFileToCover(const QString& path, int coverSide,
                                    int allocationLimitMb = defaultAllocationLimitMb);
    static QImage decodeToCover(const QByteArray& bytes, int coverSide,
                                int allocationLimitMb = defaultAllocationLimitMb);
    // A picture shown in `bounds`, decoded no larger than it takes to fit them
    // (Qt::KeepAspectRatio) or to cover them (Qt::KeepAspectRatioByExpanding); never enlarged.
    static QImage decodeFileToBounds(const QString& path, QSize bounds, Qt::AspectRatioMode mode,
                                     int allocationLimitMb = defaultAllocationLimitMb);
    static QImage decodeToBounds(const QByteArray& bytes, QSize bounds, Qt::AspectRatioMode mode,
                                 int allocationLimitMb = defaultAllocationLimitMb);
};

} // namespace glimmora
