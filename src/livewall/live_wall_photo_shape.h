#pragma once

#include "event/photo_shape.h"

#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <optional>

namespace glimmora {

// How the live wall cuts a photo. The wall reads the shape value by its own rule
// (liveWallPhotoShape), and its plain square keeps small rounded corners, unlike the export's.
struct LiveWallPhotoShape {
    enum class Kind {
        Ellipse,
        Diamond,
        Heart,
        RoundedCorners,
        // Visible where the custom mask picture is opaque.
        CustomMask,
        Uncut,
    };

    Kind kind = Kind::RoundedCorners;
    double cornerRadius = 10;
    // The mask picture of a CustomMask shape.
    QString maskPath;

    static LiveWallPhotoShape forShape(PhotoShape shape, double photoExtent,
                                       const std::optional<QString>& customShapePath);

    // The outline within a photo square of `size` at 0,0; the whole square for a custom mask,
    // which the mask itself cuts, and for the uncut square.
    QPainterPath outline(QSizeF size) const;
};

} // namespace glimmora
