/*
 * Turns the event's shape setting into a rule for cutting one photo, and that rule into a path.
 * forShape picks the kind together with the corner radius or mask path it needs, and outline then
 * works from those values and a size.
 */
#include "livewall/live_wall_photo_shape.h"

#include "design/diamond_clipper.h"
#include "design/heart_clipper.h"

namespace glimmora {

namespace {

constexpr double roundedRectangleRadiusShare = 0.12;
constexpr double rectangleRadius = 4;
constexpr double squareRadius = 10;

} // namespace

LiveWallPhotoShape LiveWallPhotoShape::forShape(PhotoShape shape, double photoExtent,
                                                const std::optional<QString>& customShapePath) {
    switch (shape) {
    case PhotoShape::Circle:
        return {Kind::Ellipse, 0, {}};
    case PhotoShape::Diamond:
        return {Kind::Diamond, 0, {}};
    case PhotoShape::Heart:
        return {Kind::Heart, 0, {}};
    case PhotoShape::RoundedRectangle:
        // The one radius that grows with the photo: an extent of 200 gives 0.12 * 200 = 24, while
        // the other rounded kinds keep 4 or 10.
        return {Kind::RoundedCorners, roundedRectangleRadiusShare * photoExtent, {}};
    case PhotoShape::Rectangle:
        return {Kind::RoundedCorners, rectangleRadius, {}};
    case PhotoShape::CustomShape:
        if (customShapePath && !customShapePath->isEmpty()) {
            return {Kind::CustomMask, 0, *customShapePath};
        }
        return {Kind::Uncut, 0, {}};
    case PhotoShape::Square:
        break;
    }
    // Square leaves the switch to end here, as would a value outside the enumerators.
    return {Kind::RoundedCorners, squareRadius, {}};
}

QPainterPath LiveWallPhotoShape::outline(QSizeF size) const {
    QPainterPath path;
    const QRectF rect(QPointF(0, 0), size);
    switch (kind) {
    case Kind::Ellipse:
        path.addEllipse(rect);
        return path;
    case Kind::Diamond:
        return DiamondClipper().getClip(size);
    case Kind::Heart:
        return HeartClipper().getClip(size);
    case Kind::RoundedCorners:
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
        return path;
    case Kind::CustomMask:
    case Kind::Uncut:
        break;
    }
    path.addRect(rect);
    return path;
}

} // namespace glimmora
