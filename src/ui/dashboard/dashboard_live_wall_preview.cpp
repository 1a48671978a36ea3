/*
 * Hosts a live wall that fills the widget and is replaced when the event's record changes.
 */
#include "ui/dashboard/dashboard_live_wall_preview.h"

#include "livewall/live_wall_window_argument.h"
#include "ui/kit/live_wall.h"

#include <QResizeEvent>

namespace glimmora {

DashboardLiveWallPreview::DashboardLiveWallPreview(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardLiveWallPreview::setEvent(const EventModel& event) {
    // Same id and update time keep the running wall.
    const QString key = event.eventId() + QChar(u'@') + event.updatedAt().toIsoString();
    if (key == m_key && m_wall) {
        return;
    }
    m_key = key;
    delete m_wall;
    m_wall = new LiveWall(LiveWallWindowArgument::forEvent(event), this);
    // A child added to a visible parent stays hidden and gets no resize, so both are done here.
    m_wall->setGeometry(rect());
    m_wall->show();
}

void DashboardLiveWallPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_wall) {
        m_wall->setGeometry(rect());
    }
}

} // namespace glimmora
