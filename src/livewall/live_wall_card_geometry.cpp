#include "livewall/live_wall_card_geometry.h"

#include "design/design_geometry.h"
#include "livewall/live_wall_layout_policy.h"

#include <algorithm>

namespace glimmora {

namespace {

constexpr double messageBoxUnits = 3 * design::messageLineUnits;
// The frameless column has one unit less between the name and the message than a framed card.
constexpr double framelessMessageGapUnits = 2;

} // namespace

LiveWallCardGeometry LiveWallCardGeometry::forIndex(int index, double wallWidth,
                                                    std::optional<QSizeF> frameCanvasSize,
                                                    double nameYAdjustment,
                                                    double messageYAdjustment) {
    LiveWallCardGeometry card;
    const double p = LiveWallLayoutPolicy::photoExtent(index, wallWidth);
    const double u = designTextUnit(p);
    const double nameY = LiveWallLayoutPolicy::layoutYAdjustment(nameYAdjustment) * u;
    const double messageY = LiveWallLayoutPolicy::layoutYAdjustment(messageYAdjustment) * u;
    const double boxWidth = design::textBoxWidthFactor * p;
    const double gap = design::textGapUnits * u;
    const double nameHeight = design::nameBlockUnits * u;
    const double messageHeight = messageBoxUnits * u;
    card.photoExtent = p;
    card.unit = u;

    if (frameCanvasSize) {
        const double t = p / design::referenceShapeSize;
        const double frameWidth = frameCanvasSize->width() * t;
        const double frameHeight = frameCanvasSize->height() * t;
        const double width = std::max(frameWidth, boxWidth);
        const double photoTop = (frameHeight - p) / 2;
        const double nameTop = photoTop + p + gap;
        const double nameBottom = nameTop + nameY + nameHeight;
        const double messageTop = nameTop + nameHeight + gap + messageY;
        const double messageBottom = messageTop + messageHeight;
        card.cardSize = QSizeF(width, std::max({frameHeight, nameBottom, messageBottom}));
        card.frameRect = QRectF((width - frameWidth) / 2, 0, frameWidth, frameHeight);
        card.photoRect = QRectF((width - p) / 2, photoTop, p, p);
        card.nameBox = QRectF((width - boxWidth) / 2, nameTop + nameY, boxWidth, nameHeight);
        card.messageBox = QRectF((width - boxWidth) / 2, messageTop, boxWidth, messageHeight);
        return card;
    }

    const double nameTop = p + gap;
    const double messageTop = nameTop + nameHeight + framelessMessageGapUnits * u;
    card.cardSize = QSizeF(boxWidth, messageTop + messageHeight);
    card.photoRect = QRectF((boxWidth - p) / 2, 0, p, p);
    card.nameBox = QRectF(0, nameTop + nameY, boxWidth, nameHeight);
    card.messageBox = QRectF(0, messageTop + messageY, boxWidth, messageHeight);
    return card;
}

} // namespace glimmora
