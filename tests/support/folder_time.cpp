/*
 * Sets a folder's modification time, through a Win32 handle on Windows and through std::filesystem
 * elsewhere. Both ways cut the time to whole microseconds and answer a system failure with false.
 */
#include "support/folder_time.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <filesystem>
#endif

namespace glimmora::test {

bool setFolderTime(const QString& folder, std::chrono::system_clock::time_point time) {
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(folder);
    // Only with backup semantics does Windows open a folder itself.
    HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // FILETIME counts 100-nanosecond steps since 1601.
    constexpr ULONGLONG epochOffset = 116444736000000000ULL;
    // Microseconds times ten give 100-nanosecond steps: one second after the Unix epoch is
    // 1,000,000 microseconds, so 10,000,000 steps.
    const auto steps =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() * 10;
    ULARGE_INTEGER value;
    value.QuadPart = epochOffset + ULONGLONG(steps);
    FILETIME written;
    written.dwLowDateTime = value.LowPart;
    written.dwHighDateTime = value.HighPart;
    // The null pointers leave the creation and access times alone. The result is kept so that the
    // handle is closed on failure too.
    const bool set = SetFileTime(handle, nullptr, nullptr, &written);
    CloseHandle(handle);
    return set;
#else
    std::error_code error;
    // The overload taking `error` reports a file system failure there instead of throwing.
    std::filesystem::last_write_time(
        std::filesystem::path(folder.toStdString()),
        std::chrono::file_clock::from_sys(
            std::chrono::time_point_cast<std::chrono::microseconds>(time)),
        error);
    return !error;
#endif
}

} // namespace glimmora::test
