/*
 * Maps photo shapes to their stored names and back through one table. Two readers share that table
 * but differ in strictness, so the same text can give different shapes: "heart" is Heart on the
 * live wall and Square in the design.
 */
#include "event/photo_shape.h"

#include <array>

namespace glimmora {

namespace {

struct NamedShape {
    PhotoShape shape;
    const char16_t* name;
};

// A new shape needs an entry here and a larger array size; without an entry, photoShapeName would
// give it the name "Square".
constexpr std::array<NamedShape, 7> names = {{
    {PhotoShape::Circle, u"Circle"},
    {PhotoShape::RoundedRectangle, u"Rounded Rectangle"},
    {PhotoShape::Diamond, u"Diamond"},
    {PhotoShape::Heart, u"Heart"},
    {PhotoShape::CustomShape, u"Custom Shape"},
    {PhotoShape::Rectangle, u"Rectangle"},
    {PhotoShape::Square, u"Square"},
}};

} // namespace

QString photoShapeName(PhotoShape shape) {
    for (const NamedShape& named : names) {
        if (named.shape == shape) {
            return QString::fromUtf16(named.name);
        }
    }
    return QStringLiteral("Square");
}

PhotoShape designPhotoShape(const QString& value) {
    for (const NamedShape& named : names) {
        // The design draws no shape of the wall's own.
        if (named.shape != PhotoShape::Rectangle && value == QStringView(named.name)) {
            return named.shape;
        }
    }
    return PhotoShape::Square;
}

PhotoShape liveWallPhotoShape(const QString& value) {
    const QString shape = value.trimmed().toLower();
    // The table holds only "Custom Shape", so the short form is matched separately; both give
    // CustomShape.
    if (shape == u"custom") {
        return PhotoShape::CustomShape;
    }
    for (const NamedShape& named : names) {
        if (shape == QString::fromUtf16(named.name).toLower()) {
            return named.shape;
        }
    }
    return PhotoShape::Square;
}

} // namespace glimmora
