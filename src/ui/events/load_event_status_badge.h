#pragma once

#include "event/event_status.h"

#include <QWidget>

namespace glimmora {

// The event list's status mark: a small dot and the status word in its colour, "LIVE" green,
// "PAUSED" amber, "CLOSED" grey.
class LoadEventStatusBadge : public QWidget {
    Q_OBJECT

public:
    explicit LoadEventStatusBadge(EventStatus status, QWidget* parent = nullptr);

    EventStatus status() const { return m_status; }
    QString text() const;
    QColor color() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EventStatus m_status;
};

} // namespace glimmora
