#include "platform/foreign_process.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <iterator>
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace glimmora {

namespace {

#ifdef Q_OS_WIN

struct Handle {
    HANDLE handle;
    ~Handle() {
        if (handle) {
            CloseHandle(handle);
        }
    }
};

std::optional<ForeignProcess::Identity> identityOf(HANDLE process) {
    wchar_t path[MAX_PATH * 4];
    DWORD length = DWORD(std::size(path));
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!QueryFullProcessImageNameW(process, 0, path, &length) ||
        !GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return std::nullopt;
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code) || code != STILL_ACTIVE) {
        return std::nullopt;
    }
    const QString executable = QString::fromWCharArray(path, int(length));
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    return ForeignProcess::Identity{
        canonical.isEmpty() ? executable : canonical,
        qint64((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime)};
}

#elif defined(Q_OS_LINUX)

// The 22nd field of /proc/PID/stat, after the command name in parentheses (which may hold
// blanks and parentheses of its own).
std::optional<qint64> startTimeOf(qint64 processId) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Fields from the state (the 3rd) on: the start time is the 20th of these.
    if (fields.size() < 20) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 start = fields.at(19).toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

#endif

} // namespace

std::optional<ForeignProcess::Identity> ForeignProcess::identify(qint64 processId) {
    if (processId <= 0) {
        return std::nullopt;
    }
#ifdef Q_OS_WIN
    // Another user's processes cannot be opened for this.
    const Handle process{
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId))};
    if (!process.handle) {
        return std::nullopt;
    }
    return identityOf(process.handle);
#elif defined(Q_OS_LINUX)
    const QString folder = QStringLiteral("/proc/%1").arg(processId);
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || info.st_uid != geteuid()) {
        return std::nullopt;
    }
    const QString executable = QFileInfo(folder + QStringLiteral("/exe")).canonicalFilePath();
    const std::optional<qint64> start = startTimeOf(processId);
    if (executable.isEmpty() || !start) {
        return std::nullopt;
    }
    return Identity{executable, *start};
#else
    // No portable way to tell one process from another that got its id later: none is ever
    // taken for a known one.
    return std::nullopt;
#endif
}

bool ForeignProcess::killIf(qint64 processId, const Identity& expected) {
    if (processId <= 0) {
        return false;
    }
#ifdef Q_OS_WIN
    // The handle holds the process: its id passes to no other while it is open.
    const Handle process{OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     static_cast<DWORD>(processId))};
    if (!process.handle || identityOf(process.handle) != expected) {
        return false;
    }
    return TerminateProcess(process.handle, 1) != 0;
#elif defined(Q_OS_LINUX)
#ifdef SYS_pidfd_open
    // Opened before the look: if the process is still the one expected then, the descriptor is
    // that process, whatever happens to its id afterwards.
    const int descriptor = int(syscall(SYS_pidfd_open, pid_t(processId), 0));
    if (descriptor >= 0) {
        const bool same = identify(processId) == expected;
        const bool ended =
            same && syscall(SYS_pidfd_send_signal, descriptor, SIGKILL, nullptr, 0) == 0;
        close(descriptor);
        return ended;
    }
#endif
    // A kernel without process descriptors: the look and the kill as close together as can be.
    if (identify(processId) != expected) {
        return false;
    }
    return ::kill(static_cast<pid_t>(processId), SIGKILL) == 0;
#else
    Q_UNUSED(expected);
    return false;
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
