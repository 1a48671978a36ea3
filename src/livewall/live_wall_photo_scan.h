#pragma once

#include "event/photo_moderation.h"
#include "livewall/live_wall_layout_policy.h"
#include "livewall/live_wall_photo_record.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

#include <filesystem>
#include <optional>

namespace glimmora {

// Reads which photos of an event's "Photos" folder belong on the live wall: pictures with a
// record naming the guest and a message that the operator's moderation lets on the wall, newest
// first, at most 35. Blocking; one scan at a time,
// on any thread. Records are kept between scans and read again only when their file changed, and
// only as many are read, newest first, as the wall shows, so a scan of thousands of photos costs
// a listing and a sort.
class LiveWallPhotoScan {
public:
    static constexpr int maxPhotos = LiveWallLayoutPolicy::maxVisiblePhotos;
    // Nothing longer can be legible in three lines on a card.
    static constexpr qsizetype maxGuestTextLength = 2000;

    // A folder whose own modification time has not changed since the last listing (and was
    // set a while before it) has had no file added, removed or renamed: its last answer stands,
    // and the listing is repeated only this often, for files changed in place.
    static constexpr int fullScanIntervalMs = 10000;

    // The photos to show, or nothing when there is no folder or it cannot be listed (the wall
    // then keeps what it shows). An empty event folder path means no folder. Photos the
    // moderation keeps off the wall are skipped and leave their places to older ones.
    std::optional<QList<LiveWallPhotoRecord>> scan(const QString& eventFolderPath,
                                                   const PhotoModerationState& moderation = {});

    // Trimmed, and cut to maxGuestTextLength without splitting a character.
    static QString guestText(const QString& text);

private:
    struct GuestTexts {
        QString name;
        QString message;
    };
    struct CachedRecord {
        qint64 size = 0;
        QDateTime modified;
        std::optional<GuestTexts> texts; // nothing: the record keeps its photo off the wall
    };

    std::optional<GuestTexts> guestTextsFor(const QString& recordPath,
                                            QHash<QString, CachedRecord>& visited);

    QHash<QString, CachedRecord> m_records; // by record path
    // The last listing: its folder, the folder's modification time, its answer and its age.
    std::filesystem::path m_listedFolder;
    std::filesystem::file_time_type m_listedStamp;
    bool m_listedStampSettled = false;
    QList<LiveWallPhotoRecord> m_listed;
    PhotoModerationState m_listedModeration;
    QElapsedTimer m_sinceListing;
};

} // namespace glimmora
