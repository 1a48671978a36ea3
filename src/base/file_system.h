#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <filesystem>

class QFile;

namespace glimmora {

// Blocking file operations that raise file-system errors (AppError of kind FileSystem) with the
// system's own reason. Safe to call from any thread.
class FileSystem {
public:
    static std::filesystem::path toPath(const QString& path);
    static QString fromPath(const std::filesystem::path& path);

    static bool exists(const QString& path);
    static bool isDirectory(const QString& path);
    static bool isFile(const QString& path);

    static void createDirectories(const QString& path);
    // Makes one folder inside a parent that must exist; an existing folder is kept.
    static void createDirectory(const QString& path);
    // Opens the file named by `file` for reading so that writers may replace, rename or remove
    // it meanwhile (on Windows a plain open keeps them from it until it is closed). On failure
    // returns false and sets `reason` to the system's text.
    static bool openForReading(QFile& file, QString* reason = nullptr);
    // Reads through openForReading.
    static QByteArray readAll(const QString& path);
    // Writes and flushes the bytes to the disk before returning.
    static void writeDurably(const QString& path, QByteArrayView bytes);
    // Writes every file, then flushes them all: the file system may then carry them to the disk
    // in one journal commit instead of one each.
    static void writeDurably(const QList<std::pair<QString, QByteArrayView>>& files);
    // Writes all the bytes to an open file; raises with the system's reason when it cannot.
    static void append(QFile& file, QByteArrayView bytes);
    // Carries what was written to an open file to the disk; raises when it cannot.
    static void flush(QFile& file);
    // Replaces `to` if it exists, atomically where the platform allows.
    static void rename(const QString& from, const QString& to);
    // Puts `from` in the place of the existing file `to`, which becomes `backup` (a name free
    // of any file): in one step on Windows, in two renames elsewhere. A target another program
    // holds open without sharing is waited for a little (up to about a second) before the
    // system's refusal is raised. `movedAside` tells, on failure too, whether the previous `to`
    // now stands at `backup`.
    static void replaceKeepingBackup(const QString& from, const QString& to, const QString& backup,
                                     bool& movedAside);
    // Copies the bytes of `from` to `to`, replacing `to` if it exists.
    static void copyFile(const QString& from, const QString& to);
    static void remove(const QString& path);
    // Removes without raising; returns whether nothing remains at the path.
    static bool removeQuietly(const QString& path);
    static void removeRecursively(const QString& path);
    // Makes renames inside the folder durable (a no-op where the platform does it itself).
    static void syncDirectory(const QString& path);
};

} // namespace glimmora
