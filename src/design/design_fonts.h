#pragma once

#include <QStringList>

namespace glimmora {

// The design's font families ship with the application: in a "fonts" folder next to the program
// (the build and the Windows install) or in share/glimmora/fonts beside its bin folder (a Linux
// install); registering them makes their family names resolve.
class DesignFonts {
public:
    // Registers every font file of the bundle once per process; returns the families added.
    static QStringList registerBundled();
    // The bundle of this program (bundleFolderFor its own folder).
    static QString bundleFolder();
    // "fonts" in programFolder when it exists, else "../share/glimmora/fonts" when that exists,
    // else the first (so a message names the folder a build would have).
    static QString bundleFolderFor(const QString& programFolder);
};

} // namespace glimmora
