#pragma once

#include "event/photo_shape.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace glimmora {

// The built-in frames: for each shape a gold rim with a soft glow, a neon outline for launches
// and stages, and confetti with flowers. Transparent exactly where the centred 1000 by 1000
// shape shows the photo, and around the decoration, so the wall background shows through.
class FramePainter {
public:
    enum class Look { Gold = 1, Neon = 2, Confetti = 3 };

    static QSize canvasSize(Look look);
    static QImage render(PhotoShape shape, Look look);
};

} // namespace glimmora
