#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace glimmora {

// The size of one live wall card and where its parts go, in the card's own coordinates.
struct LiveWallCardGeometry {
    double photoExtent = 0;
    double unit = 0;
    QSizeF cardSize;
    QRectF photoRect;
    // Where the texts are painted: the Y adjustments move them without changing the card's size.
    QRectF nameBox;
    QRectF messageBox;
    // The frame picture's place; empty on a frameless card.
    QRectF frameRect;

    // The card of the photo at `index` on a wall `wallWidth` wide. `frameCanvasSize` is the frame
    // picture's size on a framed card; nothing gives the frameless card. Y adjustments are in
    // text units and are clamped for layout.
    static LiveWallCardGeometry forIndex(int index, double wallWidth,
                                         std::optional<QSizeF> frameCanvasSize,
                                         double nameYAdjustment, double messageYAdjustment);
};

} // namespace glimmora
