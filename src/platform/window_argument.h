#pragma once

#include <QString>

namespace glimmora {

// The argument text a window is started with. A JSON object whose "type" is "live_wall" makes the
// process a live wall window; anything else, or text that cannot be read, the operator application.
bool isLiveWallWindowArgument(const QString& argumentText);

} // namespace glimmora
