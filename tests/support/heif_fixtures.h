#pragma once

#include <QByteArray>
#include <QImage>

namespace glimmora::test {

// HEIC pictures made while the test runs, from pictures drawn by the test.

// Made by Debian's heif-enc from `picture`, as a phone's camera would store it; with an alpha
// channel when the picture has one. A
// `thumbnailSide` above 0 adds a thumbnail no larger than that. Empty when heif-enc fails; the
// reason is printed.
QByteArray heicFromPicture(const QImage& picture, int thumbnailSide = 0);

// A turned photo as an iPhone stores it: the pixels as the sensor saw them, the turn in the
// container, and the same turn again in its EXIF orientation (`exifOrientation`, 1 to 8).
// Made with libheif's encoder, since heif-enc writes no turn.
QByteArray turnedHeic(const QImage& stored, int exifOrientation);

// A HEIC whose stored thumbnail, no larger than `thumbnailSide`, shows another picture of the
// same size, so a test sees which one was decoded.
QByteArray heicWithThumbnail(const QImage& picture, const QImage& other, int thumbnailSide);

// A flat grey picture of `size` made by heif-enc at its fastest: a few kilobytes however large the
// picture, as a guest's "HEIC bomb" is. Empty when heif-enc fails.
QByteArray flatHeic(QSize size);

// `heic` with every size in its header rewritten to `declared`; the coded pixels stay as they are.
QByteArray withDeclaredSize(const QByteArray& heic, QSize declared);

} // namespace glimmora::test
