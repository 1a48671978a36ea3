#pragma once

#include <QStringList>

namespace glimmora {

// The design's font families ship with the application in the "fonts" folder next to the
// program; registering them makes their family names resolve.
class DesignFonts {
public:
    // Registers every font file of the bundle once per process; returns the families added.
    static QStringList registerBundled();
    static QString bundleFolder();
};

} // namespace glimmora
