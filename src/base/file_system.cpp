#include "base/file_system.h"

#include "base/app_error.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <QDir>
#include <QThread>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace glimmora {

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason) {
    throw AppError::fileSystem(
        QStringLiteral("%1, path = '%2' (OS Error: %3)").arg(what, path, reason));
}

[[noreturn]] void fail(const QString& what, const QString& path, const std::error_code& error) {
    fail(what, path, QString::fromLocal8Bit(error.message().c_str()));
}

// The system's text for a failed file operation, never Qt's "Unknown error".
QString systemReason(const QFileDevice& file) {
    // Saved before the QFile calls below, which could overwrite errno.
    const int code = errno;
    if (file.error() != QFileDevice::NoError &&
        file.errorString() != QLatin1String("Unknown error")) {
        return file.errorString();
    }
    // A write that returns 0 may leave neither a QFile error nor an errno, so a fixed text stands
    // in for the reason.
    return code != 0 ? qt_error_string(code) : QStringLiteral("The system wrote nothing");
}

bool flushToDisk(int fd) {
#ifdef Q_OS_WIN
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

} // namespace

std::filesystem::path FileSystem::toPath(const QString& path) {
    // Going through UTF-16 keeps names intact on Windows, where a narrow string would be read in
    // the local code page.
    return std::filesystem::path(path.toStdU16String());
}

QString FileSystem::fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

bool FileSystem::exists(const QString& path) {
    std::error_code error;
    // With an error code passed in, a path that cannot be examined counts as absent instead of
    // raising. The two queries below work the same way.
    return std::filesystem::exists(toPath(path), error);
}

bool FileSystem::isDirectory(const QString& path) {
    std::error_code error;
    return std::filesystem::is_directory(toPath(path), error);
}

bool FileSystem::isFile(const QString& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(toPath(path), error);
}

void FileSystem::createDirectories(const QString& path) {
    std::error_code error;
    // Folders that already exist are not an error, so callers need not check first.
    std::filesystem::create_directories(toPath(path), error);
    if (error) {
        fail(QStringLiteral("Creation failed"), path, error);
    }
}

void FileSystem::createDirectory(const QString& path) {
    std::error_code error;
    std::filesystem::create_directory(toPath(path), error);
    if (error) {
        fail(QStringLiteral("Creation failed"), path, error);
    }
}

bool FileSystem::openForReading(QFile& file, QString* reason) {
#ifdef Q_OS_WIN
    // Qt opens without FILE_SHARE_DELETE, which keeps an atomic writer from renaming the file
    // for as long as it is open.
    const QString native = QDir::toNativeSeparators(file.fileName());
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (reason) {
            *reason = qt_error_string(int(GetLastError()));
        }
        return false;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        if (reason) {
            *reason = qt_error_string(errno);
        }
        return false;
    }
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(descriptor);
        if (reason) {
            *reason = systemReason(file);
        }
        return false;
    }
    return true;
#else
    if (!file.open(QIODevice::ReadOnly)) {
        if (reason) {
            *reason = systemReason(file);
        }
        return false;
    }
    return true;
#endif
}

QByteArray FileSystem::readAll(const QString& path) {
    QFile file(path);
    QString reason;
    if (!openForReading(file, &reason)) {
        fail(QStringLiteral("Cannot open file"), path, reason);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(QStringLiteral("Cannot read file"), path, systemReason(file));
    }
    return bytes;
}

void FileSystem::writeDurably(const QString& path, QByteArrayView bytes) {
    writeDurably({{path, bytes}});
}

void FileSystem::writeDurably(const QList<std::pair<QString, QByteArrayView>>& files) {
    std::vector<std::unique_ptr<QFile>> open;
    // One per call, not per thread: MinGW runs a thread_local's destructor after the thread's
    // storage is gone, and the program crashed in free() as its pools' threads ended at exit.
    std::unique_ptr<char[]> bounce;
    for (const auto& [path, bytes] : files) {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            fail(QStringLiteral("Cannot open file"), path, systemReason(*file));
        }
        // Large buffers go to the system in pieces copied into a small buffer first: the kernel
        // copies out of memory that left the CPU caches long ago several times slower.
        constexpr qsizetype piece = 256 * 1024;
        for (qsizetype offset = 0; offset < bytes.size(); offset += piece) {
            const qsizetype length = std::min(piece, bytes.size() - offset);
            const char* data = bytes.data() + offset;
            if (bytes.size() > piece) {
                if (!bounce) {
                    bounce = std::make_unique_for_overwrite<char[]>(size_t(piece));
                }
                std::memcpy(bounce.get(), data, size_t(length));
                data = bounce.get();
            }
            // A write the system takes only in part (a disk filling up) is continued: the next
            // one then fails with the system's own reason.
            for (qsizetype done = 0; done < length;) {
                const qint64 written = file->write(data + done, length - done);
                if (written <= 0) {
                    fail(QStringLiteral("Cannot write file"), path, systemReason(*file));
                }
                done += written;
            }
        }
        open.push_back(std::move(file));
    }
    for (const std::unique_ptr<QFile>& file : open) {
        if (!flushToDisk(file->handle())) {
            fail(QStringLiteral("Cannot flush file"), file->fileName(),
                 QString::fromLocal8Bit(strerror(errno)));
        }
        file->close();
    }
}

void FileSystem::append(QFile& file, QByteArrayView bytes) {
    // A write the system takes only in part (a disk filling up) is continued: the next one then
    // fails with the system's own reason.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            fail(QStringLiteral("Cannot write file"), file.fileName(), systemReason(file));
        }
        done += written;
    }
}

void FileSystem::flush(QFile& file) {
    // The order matters: QFile's own buffer goes to the system first, because the disk flush
    // covers only what the system already holds.
    if (!file.flush() || !flushToDisk(file.handle())) {
        fail(QStringLiteral("Cannot flush file"), file.fileName(),
             QString::fromLocal8Bit(strerror(errno)));
    }
}

void FileSystem::rename(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(toPath(from), toPath(to), error);
    if (error) {
        fail(QStringLiteral("Cannot rename file to '%1'").arg(to), from, error);
    }
}

void FileSystem::replaceKeepingBackup(const QString& from, const QString& to, const QString& backup,
                                      bool& movedAside) {
    movedAside = false;
#ifdef Q_OS_WIN
    const QString nativeTo = QDir::toNativeSeparators(to);
    const QString nativeFrom = QDir::toNativeSeparators(from);
    const QString nativeBackup = QDir::toNativeSeparators(backup);
    // A reader that did not share deletion (another program, or a Qt reader elsewhere) keeps
    // the target from being replaced only while it reads: wait for it a little.
    constexpr int pausesMs[] = {20, 50, 100, 200, 300, 330};
    for (int attempt = 0;; ++attempt) {
        if (ReplaceFileW(reinterpret_cast<const wchar_t*>(nativeTo.utf16()),
                         reinterpret_cast<const wchar_t*>(nativeFrom.utf16()),
                         reinterpret_cast<const wchar_t*>(nativeBackup.utf16()),
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            movedAside = true;
            return;
        }
        const DWORD code = GetLastError();
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The previous version went to the backup name, the new one did not follow.
            movedAside = true;
        }
        const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
                          code == ERROR_ACCESS_DENIED || code == ERROR_UNABLE_TO_REMOVE_REPLACED;
        if (movedAside || !held || attempt == int(std::size(pausesMs))) {
            fail(QStringLiteral("Cannot rename file to '%1'").arg(to), from,
                 qt_error_string(int(code)));
        }
        QThread::msleep(pausesMs[attempt]);
    }
#else
    rename(to, backup);
    movedAside = true;
    rename(from, to);
#endif
}

void FileSystem::copyFile(const QString& from, const QString& to) {
    // Copied beside the target and renamed over it: MinGW's copy_file refuses to overwrite
    // ("File exists"), and a copy that fails part-way never leaves a truncated target.
    const QString partial =
        to + QStringLiteral(".%1.copying").arg(QRandomGenerator::global()->generate64(), 0, 36);
    std::error_code error;
    std::filesystem::copy_file(toPath(from), toPath(partial), error);
    if (error) {
        removeQuietly(partial);
        fail(QStringLiteral("Cannot copy file to '%1'").arg(to), from, error);
    }
    std::filesystem::rename(toPath(partial), toPath(to), error);
    if (error) {
        removeQuietly(partial);
        fail(QStringLiteral("Cannot copy file to '%1'").arg(to), from, error);
    }
}

void FileSystem::remove(const QString& path) {
    std::error_code error;
    // A path that does not exist sets no error, so removing it twice is harmless; a folder that is
    // not empty does raise.
    std::filesystem::remove(toPath(path), error);
    if (error) {
        fail(QStringLiteral("Deletion failed"), path, error);
    }
}

bool FileSystem::removeQuietly(const QString& path) {
    std::error_code error;
    std::filesystem::remove(toPath(path), error);
    // Looks at the path again instead of using the result of remove, which is false for a path
    // that was already gone.
    return !exists(path);
}

void FileSystem::removeRecursively(const QString& path) {
    std::error_code error;
    // Deletes the folder with its contents. A failure partway raises, and what was deleted by then
    // stays deleted.
    std::filesystem::remove_all(toPath(path), error);
    if (error) {
        fail(QStringLiteral("Deletion failed"), path, error);
    }
}

void FileSystem::syncDirectory(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
#else
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened is passed over without raising, and the result of the flush
    // is not reported either, so callers cannot tell whether the rename has reached the disk.
    if (fd < 0) {
        return;
    }
    ::fsync(fd);
    ::close(fd);
#endif
}

} // namespace glimmora
