/*
 * Keeps one LiveWall child for the dashboard's event: setEvent builds or replaces it, and a resize
 * lays it out again through wallRect.
 */
#include "ui/dashboard/dashboard_live_wall_preview.h"

#include "livewall/live_wall_window_argument.h"
#include "ui/kit/live_wall.h"

#include <QResizeEvent>

#include <algorithm>

namespace glimmora {

DashboardLiveWallPreview::DashboardLiveWallPreview(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardLiveWallPreview::setEvent(const EventModel& event) {
    const QString key = event.eventId() + QChar(u'@') + event.updatedAt().toIsoString();
    if (key == m_key && m_wall) {
        return;
    }
    m_key = key;
    // m_wall is null on the first call, where delete does nothing.
    delete m_wall;
    m_wall = new LiveWall(LiveWallWindowArgument::forEvent(event), this);
    m_wall->setGeometry(wallRect());
    m_wall->show();
}

void DashboardLiveWallPreview::setHeightLimit(int limit) {
    limit = std::max(limit, minimumHeight);
    if (limit == m_heightLimit) {
        return;
    }
    m_heightLimit = limit;
    // Layouts may cache heightForWidth, so they must be told to ask again.
    updateGeometry();
}

int DashboardLiveWallPreview::heightForWidth(int width) const {
    return std::min(width * 9 / 16, m_heightLimit);
}

// An 800×300 widget gives a 533×300 wall at x = 133, y = 0. In a narrow, tall widget the width
// decides instead.
QRect DashboardLiveWallPreview::wallRect() const {
    const int height = std::min(this->height(), width() * 9 / 16);
    const int width = height * 16 / 9;
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

void DashboardLiveWallPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_wall) {
        m_wall->setGeometry(wallRect());
    }
}

} // namespace glimmora
