#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

namespace glimmora {

// Files replaced whole and never seen half-written. Blocking; safe on any thread.
class AtomicFile {
public:
    // Temporary file, flush to the disk, backup, rename; restores the previous version when a
    // step fails. Writers of one file wait for each other.
    static void writeString(const QString& target, const QByteArray& utf8, bool keepBackup = true);

    // Writers and repairing readers of one file run one at a time under this lock; files map
    // onto a fixed set of locks so nothing grows with the number of files. Recursive, so a
    // reader can repair under it.
    static std::recursive_mutex& lockFor(const QString& file);
};

} // namespace glimmora
