#pragma once

#include <QString>

#include <optional>

namespace glimmora {

// Why guest photos cannot be saved in an event folder, in words for the operator and the guests
// (never a path), with what the system said for the log.
struct PhotoStorageFailure {
    enum class Kind {
        FolderMissing,
        ReadOnly,
        DiskFull,
        Unwritable,
    };

    Kind kind = Kind::Unwritable;
    // The system's own report; names paths, so it goes to the log only.
    QString detail;

    // "the event folder is read-only", "the disk is full", …
    QString text() const;
    static QString text(Kind kind);

    // Tries what an upload does: a small file made, written, flushed and removed in the photos
    // folder, with room left on the disk for the largest upload. Nothing when all of that works.
    // Blocking.
    static std::optional<PhotoStorageFailure> probe(const QString& eventFolder);
    // What a failed write in the event folder means, found by probing it; when the probe finds
    // nothing, that write alone failed. Blocking.
    static PhotoStorageFailure classify(const QString& eventFolder, const QString& detail);

    bool operator==(const PhotoStorageFailure&) const = default;
};

} // namespace glimmora
