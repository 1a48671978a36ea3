/*
 * Works out one picture's layout as a chain in which each step feeds the next: canvas, photo
 * square, text placement, output size, font sizes. A framed canvas takes the frame's size and the
 * output grows around texts that overhang it. Without a frame the canvas is fixed and the message
 * font shrinks instead.
 */
#include "design/display_layout.h"

#include "design/photo_text_metrics.h"

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

constexpr double framelessWidth = 1000;
constexpr double framelessHeight = 1600;
constexpr double framelessPhotoTop = 300;

} // namespace

DisplayLayout DisplayLayout::compute(const EventDesign& design, std::optional<QSize> frameSize) {
    DisplayLayout layout;
    layout.framed = frameSize.has_value();
    if (frameSize) {
        layout.canvas = QSizeF(*frameSize);
        layout.photoRect = referencePhotoRect(layout.canvas);
    } else {
        layout.canvas = QSizeF(framelessWidth, framelessHeight);
        layout.photoRect =
            QRectF(0, framelessPhotoTop, design::referenceShapeSize, design::referenceShapeSize);
    }
    layout.text = designTextPlacement(layout.photoRect, design.nameYAdjustment(),
                                      design.messageYAdjustment());
    const double u = PhotoTextMetrics::forPhoto(layout.photoRect.width()).unit;

    if (frameSize) {
        const DesignTextPlacement& t = layout.text;
        // Left and top never exceed 0, and right and bottom never fall inside the canvas, so the
        // output only grows. A box from -40 to 1040 on a canvas 1000 wide gives width 1080 and
        // shift 40.
        const double left = std::min(0.0, t.boxLeft);
        const double right = std::max(layout.canvas.width(), t.boxLeft + t.boxWidth);
        const double top = std::min({0.0, t.nameTop, t.messageTop});
        // The two texts have separate adjustments, so either may reach lowest.
        const double bottom = std::max(
            layout.canvas.height(),
            std::max(t.nameTop + design::nameBlockUnits * u,
                     t.messageTop + design::messageMaxLines * design::messageLineUnits * u));
        layout.shift = QPointF(-left, -top);
        layout.outputSize = QSizeF(right - left, bottom - top);
    } else {
        layout.outputSize = layout.canvas;
    }
    layout.outputPixels = QSize(static_cast<int>(std::round(layout.outputSize.width())),
                                static_cast<int>(std::round(layout.outputSize.height())));

    layout.nameFontSize = design::nameFontUnits * u;
    layout.messageFontSize = design::messageFontUnits * u;
    // Needs the output height set above. With 14 units on a pitch of 18, a room of 270 caps the
    // size at 70: three lines of 90.
    if (!frameSize) {
        // Three lines on the message's pitch fit in what is left below its top.
        const double room = std::max(layout.outputSize.height() - layout.text.messageTop, 1.0);
        const double pitch = design::messageLineUnits / design::messageFontUnits;
        layout.messageFontSize =
            std::min(layout.messageFontSize, room / (design::messageMaxLines * pitch));
    }
    return layout;
}

} // namespace glimmora
