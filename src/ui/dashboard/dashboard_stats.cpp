#include "ui/dashboard/dashboard_stats.h"

#include "base/app_paths.h"

#include <QDirIterator>
#include <QFileInfo>

namespace glimmora {

DashboardStats::DashboardStats(QObject* parent) : QObject(parent) {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DashboardStats::tick);
}

int DashboardStats::countPhotos(const QString& eventFolder) {
    if (eventFolder.isEmpty()) {
        return 0;
    }
    int count = 0;
    // Files only (a link to a file is one), so a folder named "x.png" is not a photo.
    QDirIterator entries(joinPath(eventFolder, QStringLiteral("Photos")),
                         QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString suffix = path.mid(path.lastIndexOf(u'.') + 1).toLower();
        if (suffix == QStringLiteral("jpg") || suffix == QStringLiteral("jpeg") ||
            suffix == QStringLiteral("png")) {
            ++count;
        }
    }
    return count;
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
