#pragma once

#include "event/event_model.h"

#include <QWidget>

namespace glimmora {

class LiveWall;

// The live wall of the dashboard's event in a 16:9 frame, centred and no taller than its height
// limit, so that the cards below it stay in sight. It starts afresh whenever the event's
// record changes (its id or its update time), as a wall opened then would.
class DashboardLiveWallPreview : public QWidget {
    Q_OBJECT

public:
    explicit DashboardLiveWallPreview(QWidget* parent = nullptr);

    void setEvent(const EventModel& event);
    LiveWall* wall() const { return m_wall; }

    // Never below the smallest wall still worth watching.
    static constexpr int minimumHeight = 220;
    void setHeightLimit(int limit);
    int heightLimit() const { return m_heightLimit; }
    // Where the wall is drawn: 16:9, centred.
    QRect wallRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {640, 360}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    LiveWall* m_wall = nullptr;
    QString m_key;
    int m_heightLimit = QWIDGETSIZE_MAX;
};

} // namespace glimmora
