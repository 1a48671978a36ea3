/*
 * Paints an event's status as a pill through PillBadge's static helpers, working out the word, the
 * colour and the size from the stored status each time. A status change therefore has to refresh
 * the accessible name, the layout and the pixels together.
 */
#include "ui/dashboard/event_status_badge.h"

#include "ui/kit/pill_badge.h"
#include "ui/kit/theme.h"

#include <QPainter>

namespace glimmora {

EventStatusBadge::EventStatusBadge(EventStatus status, QWidget* parent)
    : QWidget(parent), m_status(status) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void EventStatusBadge::setStatus(EventStatus status) {
    if (m_status == status) {
        return;
    }
    m_status = status;
    setAccessibleName(text());
    // The words differ in width and the size policy is fixed, so the layout has to ask sizeHint()
    // again.
    updateGeometry();
    update();
}

QString EventStatusBadge::text() const {
    return eventStatusLabel(m_status);
}

QColor EventStatusBadge::color() const {
    switch (m_status) {
    case EventStatus::Paused:
        return Theme::color(Theme::paused);
    case EventStatus::Closed:
        return Theme::color(Theme::closed);
    case EventStatus::Running:
        break;
    }
    return Theme::color(Theme::live);
}

QSize EventStatusBadge::sizeHint() const {
    return PillBadge::sizeFor(text(), font());
}

void EventStatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PillBadge::paint(p, rect(), text(), color(), font());
}

} // namespace glimmora
