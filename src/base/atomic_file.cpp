/*
 * Replaces a file by writing a temporary beside it, flushing that, then swapping the names, all
 * under the file's lock.
 */
#include "base/atomic_file.h"

#include "base/app_error.h"
#include "base/file_system.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace glimmora {

namespace {

QString parentFolder(const QString& file) {
    const qsizetype cut = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\'));
    // A separator at the very start is kept: "/a" gives "/", "/a/b" gives "/a", and a bare name
    // gives an empty text.
    return cut <= 0 ? file.left(cut + 1) : file.left(cut);
}

} // namespace

std::recursive_mutex& AtomicFile::lockFor(const QString& file) {
    static std::array<std::recursive_mutex, 64> locks;
    // Unrelated files may share a lock. The hash takes the text as given, so writers of one file
    // must spell its path alike.
    return locks[qHash(file) % locks.size()];
}

void AtomicFile::writeString(const QString& target, const QByteArray& utf8, bool keepBackup,
                             bool createFolder) {
    const std::lock_guard guard(lockFor(target));
    const QString temporary = target + QStringLiteral(".tmp");
    const QString backup = target + QStringLiteral(".bak");
    const QString folder = parentFolder(target);

    if (createFolder) {
        FileSystem::createDirectories(folder);
    }
    if (FileSystem::exists(temporary)) {
        FileSystem::remove(temporary);
    }
    try {
        FileSystem::writeDurably(temporary, utf8);
    } catch (...) {
        FileSystem::removeQuietly(temporary);
        throw;
    }

    bool movedAside = false;
    try {
        if (FileSystem::exists(target)) {
            if (FileSystem::exists(backup)) {
                FileSystem::remove(backup);
            }
            FileSystem::replaceKeepingBackup(temporary, target, backup, movedAside);
        } else {
            FileSystem::rename(temporary, target);
        }
        if (!keepBackup && FileSystem::exists(backup)) {
            FileSystem::remove(backup);
        }
    } catch (...) {
        // The target may be deleted only once the old version has moved to the backup name; before
        // that it may still be the old version itself. This also undoes a finished swap when
        // removing the backup fails.
        if (movedAside) {
            FileSystem::removeQuietly(target);
            try {
                FileSystem::rename(backup, target);
            } catch (const AppError&) {
                // The backup stays; readers fall back to it.
            }
        }
        FileSystem::removeQuietly(temporary);
        throw;
    }
    FileSystem::removeQuietly(temporary);
    // Where the platform can flush a folder, this makes the renames themselves durable.
    FileSystem::syncDirectory(folder);
}

} // namespace glimmora
