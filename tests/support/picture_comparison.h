#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace glimmora::test {

// Whether every channel of the two colours differs by less than `tolerance`.
bool colorsNear(const QColor& a, const QColor& b, int tolerance = 12);

// How far apart two pictures of one size are: the mean of the per-pixel largest channel
// difference, and the share of pixels that differ by more than a quarter of the range. Text
// rendering differs slightly between FreeType versions, so goldens are compared within a
// tolerance.
struct PictureDifference {
    double mean = 0;
    double strongShare = 0;
};
PictureDifference pictureDifference(const QImage& a, const QImage& b);

// Empty when two pictures of one size differ no more than two lossy codings of one picture do
// (JPEG against HEIC, say); otherwise what differs.
QString lossyDifferenceFailure(const QImage& actual, const QImage& expected, double meanLimit = 3,
                               double strongShareLimit = 0.005);

// Compares a picture with the reference `name`.png in `folder`, within the tolerance text
// rendering needs. With GLIMMORA_UPDATE_GOLDEN set, writes the reference instead.
struct GoldenCheck {
    bool written = false;
    // Empty when the picture matches.
    QString failure;
};
GoldenCheck checkGolden(const QImage& picture, const QString& folder, const QString& name);

} // namespace glimmora::test
