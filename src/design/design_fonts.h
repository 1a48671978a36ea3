#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

    // The colour emoji family installed on this system: "Noto Color Emoji" (Linux), "Segoe UI
    // Emoji" (Windows) or "Apple Color Emoji"; empty when there is none.
    static QString emojiFamily();
    // The families to ask the text engine for: `family` when it is installed, else the default
    // font's, followed by the emoji family. Guests write emoji that no design font has, and
    // the engine's own fallback may pick a monochrome glyph or none.
    static QStringList familiesWithEmoji(const std::optional<QString>& family);
};

} // namespace glimmora
