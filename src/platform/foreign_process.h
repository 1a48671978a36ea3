#pragma once

#include <QtGlobal>

namespace glimmora {

// A process known only by its id, e.g. a window left running by an application that ended
// without closing it.
class ForeignProcess {
public:
    // Ends the process at once; false when it could not be ended (gone, or not ours to end).
    static bool kill(qint64 processId);
    // Lets the process take the foreground (Windows keeps the foreground from processes the
    // user did not start otherwise).
    static void allowForeground(qint64 processId);
};

} // namespace glimmora
