#pragma once

#include <QString>

namespace glimmora {

// The shape a guest photo is cut to. event.json stores it by name (`selectedShape`) and keeps
// whatever text it was given; the readers below turn that text into a shape once, each by the
// rule of the place that draws it.
enum class PhotoShape {
    Circle,
    RoundedRectangle,
    Diamond,
    Heart,
    // Cut by the design's custom mask picture.
    CustomShape,
    // Named by the live wall only: the square with slightly rounded corners.
    Rectangle,
    // The plain square: "Square", and every value that names no other shape.
    Square,
};

// The name event.json stores for the shape.
QString photoShapeName(PhotoShape shape);

// How the design setup, its preview and the export read a shape: the name exactly as the
// design screen writes it. Anything else, a name in other letter case included, is the plain
// square.
PhotoShape designPhotoShape(const QString& value);

// How the live wall reads a shape: trimmed and in any letter case, with "custom" for the custom
// shape and "rectangle" of its own. Anything else (its default "square" included) is the plain
// square.
PhotoShape liveWallPhotoShape(const QString& value);

} // namespace glimmora
