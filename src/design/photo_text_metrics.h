#pragma once

#include "design/design_geometry.h"

namespace glimmora {

// The text unit of one exported photo.
struct PhotoTextMetrics {
    double unit = 0;

    static PhotoTextMetrics forPhoto(double photoWidth) { return {designTextUnit(photoWidth)}; }
};

} // namespace glimmora
