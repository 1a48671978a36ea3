#include "platform/foreign_process.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

namespace glimmora {

bool ForeignProcess::kill(qint64 processId) {
    if (processId <= 0) {
        return false;
    }
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId));
    if (!process) {
        return false;
    }
    const bool ended = TerminateProcess(process, 1) != 0;
    CloseHandle(process);
    return ended;
#else
    return ::kill(static_cast<pid_t>(processId), SIGKILL) == 0;
#endif
}

void ForeignProcess::allowForeground(qint64 processId) {
#ifdef Q_OS_WIN
    AllowSetForegroundWindow(static_cast<DWORD>(processId));
#else
    // Other desktops have no such grant; the window raises itself when asked to take focus.
    Q_UNUSED(processId);
#endif
}

} // namespace glimmora
