#pragma once

#include <QString>

#include <optional>

namespace glimmora {

// Whether an event folder of this name inside this save location works on Windows, checked on
// every platform: event folders move between PCs. The folder name is the event name after
// EventFiles::sanitizeFolderName.
class PortableFolderName {
public:
    // The longest path Windows takes without long-path support (MAX_PATH, less its final NUL).
    static constexpr int longestPath = 259;

    // Why Windows cannot hold the folder (a name it reserves for a device, a control
    // character, or a deepest file whose path is longer than longestPath); nothing when it can.
    // An empty saveLocation checks the name alone.
    static std::optional<QString> refusal(const QString& folderName,
                                          const QString& saveLocation = QString());
    // The path of the deepest file the event folder will hold: a photo record being written.
    static QString deepestPath(const QString& folderName, const QString& saveLocation);
};

} // namespace glimmora
