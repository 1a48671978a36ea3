#pragma once

#include <QString>

namespace glimmora {

// The server's one line per request. Paths come from clients: a line must never carry their
// control characters (a forged second line) or grow without bound.
class RequestLog {
public:
    static constexpr qsizetype maxPathLength = 200;

    // Control characters as \xNN (\uNNNN above Latin-1), the rest cut after maxPathLength
    // characters with "...".
    static QString printablePath(const QString& path);
};

} // namespace glimmora
