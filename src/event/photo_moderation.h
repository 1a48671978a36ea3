#pragma once

#include "event/event_folder_names.h"

#include <QSet>
#include <QString>

#include <optional>

namespace glimmora {

// What the operator decided about an event's photos, and the wall's join code switch. Photos are
// named by their file name in the photos folder ("photo_<submission id>.jpg"). Moderation never
// moves, renames or deletes a guest's photo or record.
struct PhotoModerationState {
    // Left off the wall, the dashboard's preview and the exported display photos.
    QSet<QString> hidden;
    // While approval is required, only approved photos reach the wall.
    bool approvalRequired = false;
    QSet<QString> approved;
    // The wall shows the current join link's QR code in a corner.
    bool showJoinCodeOnWall = false;

    // Whether the wall (and the dashboard's preview) may show the photo.
    bool shownOnWall(const QString& photoFileName) const;
    // Waiting for the operator's approval: approval is required and the photo is neither approved
    // nor hidden.
    bool waiting(const QString& photoFileName) const;

    bool operator==(const PhotoModerationState&) const = default;
};

// The one reader and writer of the moderation file, "moderation.json" in the event folder (outside
// "Photos", whose ".json" files are guests' records to every reader). Blocking; safe on any
// thread.
class PhotoModeration {
public:
    static inline const QString& fileName = EventFolderNames::moderationFile;

    struct Loaded {
        PhotoModerationState state;
        // Set when the file was there but could not be read (nor its backup): nothing is hidden
        // then, and the operator should be told. Such a state must never be written back: it
        // would lose every decision the file holds.
        std::optional<QString> notice;

        bool readable() const { return !notice; }
    };

    // The file, or its backup when the file is missing or unreadable, as every atomic file is
    // read. Neither there is the default state, without a notice; neither readable is the default
    // state with one. Never raises.
    static Loaded read(const QString& eventFolder);
    // Written whole with the project's atomic writer, keeping the previous version as the backup;
    // raises when it cannot be written. The event folder must exist.
    static void write(const QString& eventFolder, const PhotoModerationState& state);

    // The file's text, keys in a fixed order; and back, nothing when it is not such a text.
    static QByteArray toJson(const PhotoModerationState& state);
    static std::optional<PhotoModerationState> fromJson(const QByteArray& text);
};

} // namespace glimmora
