/*
 * Shifts a card's geometry to its place on the wall, then scores as summed overlap areas how far
 * two placed cards spoil each other's texts, or a keep-out covers one card.
 */
#include "livewall/live_wall_card_footprint.h"

#include "livewall/live_wall_layout_policy.h"

namespace glimmora {

namespace {

// Where the other card's text box lies on its own body, the shared area counts twice, so the sum
// is a weight, not an exact covered area.
double textsOver(const LiveWallCardFootprint& texts, const LiveWallCardFootprint& other) {
    double area = 0;
    for (const QRectF& text : {texts.name, texts.message}) {
        area += LiveWallLayoutPolicy::intersectionArea(text, other.body);
        area += LiveWallLayoutPolicy::intersectionArea(text, other.name);
        area += LiveWallLayoutPolicy::intersectionArea(text, other.message);
    }
    return area;
}

double bodyOverTexts(const LiveWallCardFootprint& body, const LiveWallCardFootprint& texts) {
    return LiveWallLayoutPolicy::intersectionArea(body.body, texts.name) +
           LiveWallLayoutPolicy::intersectionArea(body.body, texts.message);
}

} // namespace

LiveWallCardFootprint LiveWallCardFootprint::of(const LiveWallCardGeometry& geometry,
                                                QPointF topLeft) {
    LiveWallCardFootprint footprint;
    footprint.card = QRectF(topLeft, geometry.cardSize);
    QRectF body = geometry.photoRect;
    // The union is a bounding rectangle: a photo spanning x 10 to 110 and a frame spanning 0 to
    // 120 give a body from 0 to 120.
    if (!geometry.frameRect.isEmpty()) {
        body |= geometry.frameRect;
    }
    footprint.body = body.translated(topLeft);
    footprint.name = geometry.nameBox.translated(topLeft);
    footprint.message = geometry.messageBox.translated(topLeft);
    return footprint;
}

// Body over body adds nothing, so photos may overlap at no cost. Swapping a and b gives the same
// total.
double LiveWallCardFootprint::textConflict(const LiveWallCardFootprint& a,
                                           const LiveWallCardFootprint& b) {
    // Text over text is counted once, from a's side.
    return textsOver(a, b) + bodyOverTexts(a, b);
}

double LiveWallCardFootprint::keepOutConflict(const QRectF& keepOut) const {
    return LiveWallLayoutPolicy::intersectionArea(body, keepOut) +
           LiveWallLayoutPolicy::intersectionArea(name, keepOut) +
           LiveWallLayoutPolicy::intersectionArea(message, keepOut);
}

} // namespace glimmora
