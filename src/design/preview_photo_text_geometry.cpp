/*
 * Stacks photo, name and message downwards, centred in the area on both axes. The text widths are
 * capped first, then the total height fixes where the stack starts, and a running top steps past
 * each item in turn.
 */
#include "design/preview_photo_text_geometry.h"

#include "design/design_geometry.h"

#include <algorithm>

namespace glimmora {

namespace {

constexpr double nameGapUnits = 3;
constexpr double messageGapUnits = 2;

} // namespace

PreviewPhotoTextGeometry PreviewPhotoTextGeometry::compute(const Input& input, const QRectF& area) {
    const double s = input.scale;
    const double available = area.width();
    const double nameWidth = std::min(input.nameSize.width(), available);
    const double messageWidth = std::min(input.messageSize.width(), available);

    PreviewPhotoTextGeometry geometry;
    const double width =
        std::min(std::max({input.photoExtent, nameWidth, messageWidth}), available);
    const double height = input.photoExtent + nameGapUnits * s + input.nameSize.height() +
                          messageGapUnits * s + input.messageSize.height();
    geometry.content = QSizeF(width, height);

    const double centreX = area.center().x();
    // The height is not capped: a stack of 500 in an area 400 high starts 50 above the area's top.
    double top = area.top() + (area.height() - height) / 2;
    // The photo keeps its full extent even where the content width was cut to the area, so a wider
    // photo overhangs both sides equally.
    geometry.photo =
        QRectF(centreX - input.photoExtent / 2, top, input.photoExtent, input.photoExtent);
    top += input.photoExtent + nameGapUnits * s;
    geometry.name =
        QRectF(centreX - nameWidth / 2, top + layoutYAdjustment(input.nameYAdjustment) * s,
               nameWidth, input.nameSize.height());
    top += input.nameSize.height() + messageGapUnits * s;
    geometry.message =
        QRectF(centreX - messageWidth / 2, top + layoutYAdjustment(input.messageYAdjustment) * s,
               messageWidth, input.messageSize.height());
    return geometry;
}

} // namespace glimmora
