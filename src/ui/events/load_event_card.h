#pragma once

#include "event/event_model.h"
#include "ui/kit/focus_ring_button.h"

#include <optional>

namespace glimmora {

class LoadEventStatusBadge;

// One event of the list: its status icon, name, client, date and photo count, status badge and
// a forward arrow. A click anywhere opens the event, whatever its status.
class LoadEventCard : public FocusRingButton {
    Q_OBJECT

public:
    // From this width the badge and the arrow stand at the card's right end.
    static constexpr int wideFrom = 560;

    explicit LoadEventCard(EventModel event, QWidget* parent = nullptr);

    const EventModel& event() const { return m_event; }
    void setPhotoCount(std::optional<int> count);
    // "Ada • 05/03/2026 • 12 Photos" as shown.
    QString detailsText() const;
    LoadEventStatusBadge* badge() const { return m_badge; }
    bool isWide() const { return width() >= wideFrom; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect textArea(int width) const;
    QStringList nameLines(int width) const;

    EventModel m_event;
    std::optional<int> m_photoCount;
    LoadEventStatusBadge* m_badge;
    bool m_hovered = false;
};

} // namespace glimmora
