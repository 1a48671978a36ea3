#pragma once

#include "event/event_status.h"

#include <QWidget>

namespace glimmora {

// A pill with a dot and the status word of an event: "LIVE" in green, "PAUSED" in amber,
// "CLOSED" in grey.
class EventStatusBadge : public QWidget {
    Q_OBJECT

public:
    explicit EventStatusBadge(EventStatus status, QWidget* parent = nullptr);

    void setStatus(EventStatus status);
    EventStatus status() const { return m_status; }
    QString text() const;
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EventStatus m_status;
};

} // namespace glimmora
