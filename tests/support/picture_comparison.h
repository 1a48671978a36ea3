#pragma once

#include <QColor>
#include <QImage>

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

} // namespace glimmora::test
