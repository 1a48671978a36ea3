#pragma once

#include <QString>

namespace glimmora {

// Every fixed name inside an event folder, and of the application's own small files, in one
// place: whoever reads or writes the event folder takes its names from here.
class EventFolderNames {
public:
    static inline const QString eventDocument = QStringLiteral("event.json");
    static inline const QString photosFolder = QStringLiteral("Photos");
    static inline const QString guestCsv = QStringLiteral("guest_data.csv");
    // Display photos rendered ahead of the export (the guests' keepsakes); hidden, and outside
    // "Photos", so that no reader of guests' photos sees them.
    static inline const QString displayCacheFolder = QStringLiteral(".glimmora_display_cache");
    // Outside "Photos", whose ".json" files are guests' records to every reader.
    static inline const QString moderationFile = QStringLiteral("moderation.json");
    // The copies of the built-in frames an event's design uses.
    static inline const QString builtInFramesFolder = QStringLiteral(".glimmora_builtin_frames");
    // Inside the application's own folder.
    static inline const QString currentEventPointer = QStringLiteral("current_event.json");
    static inline const QString lastEventLocation = QStringLiteral("last_event_location.json");

    // A submission id as the server cleans it (letters, digits, "_" and "-") is at most this
    // long; the photos' file names are made from it.
    static constexpr int longestSubmissionId = 120;

    // A submission's photo and its record in the photos folder.
    static QString photoFileName(const QString& submissionId) {
        return QStringLiteral("photo_%1.jpg").arg(submissionId);
    }
    static QString photoRecordFileName(const QString& submissionId) {
        return QStringLiteral("photo_%1.json").arg(submissionId);
    }
    // The name an event folder carries while it is being created: a full stop, the folder
    // name, "_creating_" and the event id.
    static QString stagingFolder(const QString& folderName, const QString& eventId) {
        return QStringLiteral(".") + folderName + QStringLiteral("_creating_") + eventId;
    }
};

} // namespace glimmora
