#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace glimmora {

// A process known only by its id, e.g. a window left running by an application that ended
// without closing it.
class ForeignProcess {
public:
    // What tells a process from another that got its id later: its program and when it started.
    struct Identity {
        // The program's full path, links resolved.
        QString executable;
        // In the platform's own units; only ever compared.
        qint64 startTime = 0;

        bool operator==(const Identity&) const = default;
    };

    // The process's identity, if it runs and belongs to this user; nothing otherwise, and
    // nothing on platforms where it cannot be told.
    static std::optional<Identity> identify(qint64 processId);
    // Ends the process at once if it is still `expected`, looked at again right before (and,
    // where the platform allows, held meanwhile so that its id cannot pass to another process).
    // False when it was not ended: gone, someone else, or not ours to end.
    static bool killIf(qint64 processId, const Identity& expected);
    // Lets the process take the foreground (Windows keeps the foreground from processes the
    // user did not start otherwise).
    static void allowForeground(qint64 processId);
};

} // namespace glimmora
