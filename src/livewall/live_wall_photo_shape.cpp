#include "livewall/live_wall_photo_shape.h"

#include "design/diamond_clipper.h"
#include "design/heart_clipper.h"

namespace glimmora {

namespace {

constexpr double roundedRectangleRadiusShare = 0.12;
constexpr double rectangleRadius = 4;
constexpr double squareRadius = 10;

} // namespace

LiveWallPhotoShape LiveWallPhotoShape::forValue(const QString& shapeValue, double photoExtent,
                                                const std::optional<QString>& customShapePath) {
    const QString shape = shapeValue.trimmed().toLower();
    if (shape == QStringLiteral("circle")) {
        return {Kind::Ellipse, 0, {}};
    }
    if (shape == QStringLiteral("diamond")) {
        return {Kind::Diamond, 0, {}};
    }
    if (shape == QStringLiteral("heart")) {
        return {Kind::Heart, 0, {}};
    }
    if (shape == QStringLiteral("rounded rectangle")) {
        return {Kind::RoundedCorners, roundedRectangleRadiusShare * photoExtent, {}};
    }
    if (shape == QStringLiteral("rectangle")) {
        return {Kind::RoundedCorners, rectangleRadius, {}};
    }
    if (shape == QStringLiteral("custom") || shape == QStringLiteral("custom shape")) {
        if (customShapePath && !customShapePath->isEmpty()) {
            return {Kind::CustomMask, 0, *customShapePath};
        }
        return {Kind::Uncut, 0, {}};
    }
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
