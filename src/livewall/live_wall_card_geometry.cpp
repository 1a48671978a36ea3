/*
 * Works out where the photo, frame and texts of one card lie, all scaled from the photo extent
 * that the layout policy gives for the card's index. A framed card takes its composition from the
 * design preview's canvas and centres it; a frameless one stacks photo, name and message from the
 * top. The result is plain numbers in card coordinates, with nothing drawn here.
 */
#include "livewall/live_wall_card_geometry.h"

#include "design/design_geometry.h"
#include "design/designer_canvas_geometry.h"
#include "livewall/live_wall_layout_policy.h"

#include <algorithm>

namespace glimmora {

namespace {

// Three lines high, matching the three-line limit the card painter sets for the message.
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
    // Clamped first and then turned from text units into wall units; only the frameless branch
    // uses these two, as the canvas takes its adjustments in text units.
    const double nameY = LiveWallLayoutPolicy::layoutYAdjustment(nameYAdjustment) * u;
    const double messageY = LiveWallLayoutPolicy::layoutYAdjustment(messageYAdjustment) * u;
    const double boxWidth = design::textBoxWidthFactor * p;
    const double gap = design::textGapUnits * u;
    const double nameHeight = design::nameBlockUnits * u;
    const double messageHeight = messageBoxUnits * u;
    card.photoExtent = p;
    card.unit = u;

    if (frameCanvasSize) {
        // The composition of the design preview at this card's photo extent, centred in a card
        // at least as wide as the text boxes.
        const DesignerCanvasGeometry canvas = DesignerCanvasGeometry::compute(
            *frameCanvasSize, QSizeF(design::referenceShapeSize, design::referenceShapeSize), p,
            LiveWallLayoutPolicy::layoutYAdjustment(nameYAdjustment),
            LiveWallLayoutPolicy::layoutYAdjustment(messageYAdjustment));
        // When the text boxes are wider than the canvas, everything shifts right by half the
        // difference: a canvas 200 wide with boxes 260 wide gives a width of 260 and a left of 30.
        // Otherwise left is 0.
        const double width = std::max(canvas.canvasWidth, boxWidth);
        const double left = (width - canvas.canvasWidth) / 2;
        const double nameBottom = canvas.text.nameTop + nameHeight;
        const double messageBottom = canvas.text.messageTop + messageHeight;
        card.cardSize = QSizeF(width, std::max({canvas.canvasHeight, nameBottom, messageBottom}));
        card.frameRect = canvas.canvasRect().translated(left, 0);
        card.photoRect = canvas.photoRect().translated(left, 0);
        card.nameBox =
            QRectF(left + canvas.text.boxLeft, canvas.text.nameTop, boxWidth, nameHeight);
        card.messageBox =
            QRectF(left + canvas.text.boxLeft, canvas.text.messageTop, boxWidth, messageHeight);
        return card;
    }

    const double nameTop = p + gap;
    const double messageTop = nameTop + nameHeight + framelessMessageGapUnits * u;
    // Measured from the unadjusted tops, so a moved text may reach past the card's edge while the
    // card keeps its size.
    card.cardSize = QSizeF(boxWidth, messageTop + messageHeight);
    card.photoRect = QRectF((boxWidth - p) / 2, 0, p, p);
    card.nameBox = QRectF(0, nameTop + nameY, boxWidth, nameHeight);
    card.messageBox = QRectF(0, messageTop + messageY, boxWidth, messageHeight);
    return card;
}

} // namespace glimmora
