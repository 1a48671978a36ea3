#include "ui/dashboard/dashboard_stats.h"

#include "event/photos_folder.h"

namespace glimmora {

DashboardStats::DashboardStats(QObject* parent) : QObject(parent) {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DashboardStats::tick);
}

int DashboardStats::countPhotos(const QString& eventFolder) {
    return PhotosFolder::countPhotos(eventFolder, PhotoFileRule::Dashboard);
}

bool DashboardStats::setCounts(int photos, int devices) {
    const bool changed = photos != m_photoCount || devices != m_deviceCount;
    m_photoCount = photos;
    m_deviceCount = devices;
    return changed;
}

void DashboardStats::start() {
    m_timer.start();
    emit tick();
}

void DashboardStats::stop() {
    m_timer.stop();
}

} // namespace glimmora
