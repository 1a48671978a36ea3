/*
 * Counts an event's photos, sorts them by the operator's moderation, and holds the latest numbers
 * for the dashboard. The static counting functions touch the disk but no member, so they can run
 * on another thread. Their results come back through the setters, which report whether anything
 * differs from the last round, and `tick` asks for the next one.
 */
#include "ui/dashboard/dashboard_stats.h"

#include "base/app_error.h"
#include "event/photo_moderation.h"
#include "event/photos_folder.h"

namespace glimmora {

DashboardStats::DashboardStats(QObject* parent) : QObject(parent) {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DashboardStats::tick);
}

int DashboardStats::countPhotos(const QString& eventFolder) {
    return PhotosFolder::countPhotos(eventFolder, PhotoFileRule::Dashboard);
}

DashboardStats::PhotoCounts DashboardStats::countPhotosAndModeration(const QString& eventFolder) {
    PhotoCounts counts;
    if (eventFolder.isEmpty()) {
        return counts;
    }
    PhotoModeration::Loaded moderation = PhotoModeration::read(eventFolder);
    counts.moderationNotice = std::move(moderation.notice);
    const PhotoModerationState& state = moderation.state;
    try {
        // Names of photos that are gone count for nothing.
        PhotosFolder::forEachFile(PhotosFolder::of(eventFolder), [&](const PhotosFolderFile& file) {
            if (!PhotosFolder::isPhoto(PhotoFileRule::Dashboard, file)) {
                return;
            }
            ++counts.photos;
            // Hidden is tested first, so a photo lands in one group at most: of three photos, one
            // hidden and one waiting, the result is 3, 1 and 1.
            if (state.hidden.contains(file.name)) {
                ++counts.hidden;
            } else if (state.waiting(file.name)) {
                ++counts.waiting;
            }
        });
    } catch (const AppError&) {
        // A folder that fails partway drops the partial counts but keeps the moderation notice.
        return {0, 0, 0, counts.moderationNotice};
    }
    return counts;
}

bool DashboardStats::setModerationCounts(int waiting, int hidden) {
    const bool changed = waiting != m_waitingCount || hidden != m_hiddenCount;
    m_waitingCount = waiting;
    m_hiddenCount = hidden;
    return changed;
}

bool DashboardStats::setCounts(int photos, int devices) {
    const bool changed = photos != m_photoCount || devices != m_deviceCount;
    m_photoCount = photos;
    m_deviceCount = devices;
    return changed;
}

void DashboardStats::start() {
    m_timer.start();
    // QTimer's first timeout comes a full interval after `start`.
    emit tick();
}

void DashboardStats::stop() {
    m_timer.stop();
}

} // namespace glimmora
