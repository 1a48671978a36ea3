#pragma once

#include <QRectF>
#include <QSizeF>

namespace glimmora {

// The frameless arrangement of a photo and its two texts: a stack centred in `area`, the photo,
// a gap of 3s, the name, a gap of 2s, the message. Each text is as wide as it needs up to the
// area's width. The Y adjustments move where a text is painted, never what follows it.
struct PreviewPhotoTextGeometry {
    QRectF photo;
    QRectF name;
    QRectF message;
    QSizeF content; // the stack's own size, before adjustments

    struct Input {
        double photoExtent = 0;
        double scale = 1;
        QSizeF nameSize;    // natural width, laid-out height
        QSizeF messageSize; // natural width, laid-out height
        double nameYAdjustment = 0;
        double messageYAdjustment = 0;
    };
    static PreviewPhotoTextGeometry compute(const Input& input, const QRectF& area);
};

} // namespace glimmora
