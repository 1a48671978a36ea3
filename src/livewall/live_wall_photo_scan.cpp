#include "livewall/live_wall_photo_scan.h"

#include "base/app_error.h"
#include "base/file_system.h"
#include "event/photo_record.h"
#include "event/photos_folder.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace glimmora {

namespace {

struct Candidate {
    QString path;
    std::filesystem::file_time_type modified;
};

// The pictures the wall may show, newest first; nothing when the folder cannot be listed.
std::optional<std::vector<Candidate>> shownPictures(const std::filesystem::path& folder,
                                                    const PhotoModerationState& moderation) {
    std::vector<Candidate> candidates;
    try {
        PhotosFolder::forEachFile(FileSystem::fromPath(folder), [&](const PhotosFolderFile& file) {
            if (!PhotosFolder::isPhoto(PhotoFileRule::ShowablePictures, file) ||
                !moderation.shownOnWall(file.name)) {
                return;
            }
            std::error_code entryError;
            const auto modified = file.entry.last_write_time(entryError);
            if (!entryError) {
                candidates.push_back({FileSystem::fromPath(file.entry.path()), modified});
            }
        });
    } catch (const AppError&) {
        return std::nullopt;
    }
    // Newest first; equal times by path, so that the hero does not flip between passes.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });
    return candidates;
}

} // namespace

QString LiveWallPhotoScan::guestText(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.size() > maxGuestTextLength) {
        qsizetype length = maxGuestTextLength;
        if (trimmed.at(length - 1).isHighSurrogate()) {
            --length;
        }
        trimmed.truncate(length);
    }
    return trimmed;
}

std::optional<LiveWallPhotoScan::GuestTexts>
LiveWallPhotoScan::guestTextsFor(const QString& recordPath, QHash<QString, CachedRecord>& visited) {
    const QFileInfo info(recordPath);
    if (!info.isFile()) {
        return std::nullopt;
    }
    CachedRecord record{info.size(), info.lastModified(), std::nullopt};
    const auto cached = m_records.constFind(recordPath);
    if (cached != m_records.constEnd() && cached->size == record.size &&
        cached->modified == record.modified) {
        visited.insert(recordPath, *cached);
        return cached->texts;
    }
    // A record that cannot be read is tried again next time (readFile raises to the scan); one
    // that is oversized or no usable JSON is remembered as such until its file changes.
    const std::optional<PhotoRecord> parsed = PhotoRecord::readFile(recordPath);
    if (parsed && parsed->hasGuestTexts()) {
        record.texts = GuestTexts{guestText(parsed->guestName), guestText(parsed->guestMessage)};
    }
    visited.insert(recordPath, record);
    return record.texts;
}

std::optional<QList<LiveWallPhotoRecord>>
LiveWallPhotoScan::scan(const QString& eventFolderPath, const PhotoModerationState& moderation) {
    if (eventFolderPath.isEmpty()) {
        return std::nullopt;
    }
    const std::filesystem::path folder = FileSystem::toPath(PhotosFolder::of(eventFolderPath));
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return std::nullopt;
    }
    // Listing thousands of photos every second costs more than an idle wall may; the folder's
    // own time says whether anything came, went or was renamed.
    const std::filesystem::file_time_type stamp = std::filesystem::last_write_time(folder, error);
    if (!error && m_listedStampSettled && folder == m_listedFolder && stamp == m_listedStamp &&
        moderation == m_listedModeration && m_sinceListing.isValid() &&
        !m_sinceListing.hasExpired(fullScanIntervalMs)) {
        return m_listed;
    }
    // A time only just set may not yet show a change made in the same tick of a coarse clock
    // (FAT counts in two-second steps).
    const bool settled =
        !error && std::filesystem::file_time_type::clock::now() - stamp > std::chrono::seconds(3);
    const std::optional<std::vector<Candidate>> candidates = shownPictures(folder, moderation);
    if (!candidates) {
        return std::nullopt;
    }
    QHash<QString, CachedRecord> visited;
    QList<LiveWallPhotoRecord> photos;
    for (const Candidate& candidate : *candidates) {
        if (photos.size() == maxPhotos) {
            break;
        }
        try {
            const QString recordPath = PhotosFolder::recordPathFor(candidate.path);
            if (const auto texts = guestTextsFor(recordPath, visited)) {
                photos.append({candidate.path, texts->name, texts->message,
                               qint64(candidate.modified.time_since_epoch().count())});
            }
        } catch (const std::exception&) {
            // This picture stays off the wall for this pass only.
        }
    }
    // Only what this pass read is kept, so the cache never outgrows the folder.
    m_records = std::move(visited);
    m_listedFolder = folder;
    m_listedStamp = stamp;
    m_listedStampSettled = settled;
    m_listed = photos;
    m_listedModeration = moderation;
    m_sinceListing.start();
    return photos;
}

} // namespace glimmora
