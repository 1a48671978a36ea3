#pragma once

#include "event/event_model.h"

#include <QWidget>

namespace glimmora {

class LiveWall;

// The live wall of the dashboard's event in a 16:9 frame. It starts afresh whenever the event's
// record changes (its id or its update time), as a wall opened then would.
class DashboardLiveWallPreview : public QWidget {
    Q_OBJECT

public:
    explicit DashboardLiveWallPreview(QWidget* parent = nullptr);

    void setEvent(const EventModel& event);
    LiveWall* wall() const { return m_wall; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {640, 360}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    LiveWall* m_wall = nullptr;
    QString m_key;
};

} // namespace glimmora
