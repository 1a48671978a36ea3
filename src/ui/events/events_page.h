#pragma once

#include "ui/events/events_controller.h"

#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace glimmora {

class BackButton;
class DashboardButton;
class ElidedLabel;
class FileDialogs;
class LoadEventCard;
class ResponsiveRow;
class ScreenNotices;

// "Load Event": the events kept in one folder, their status and photos, and the way into each
// one's dashboard. A thin page over its controller.
class EventsPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxBodyWidth = 1080;
    static constexpr int wideFrom = 680;

    explicit EventsPage(std::shared_ptr<FileDialogs> dialogs, QWidget* parent = nullptr);

    EventsController& controller() { return *m_controller; }
    BackButton* backButton() const { return m_back; }
    DashboardButton* selectButton() const { return m_select; }
    QString locationText() const;
    // The title of the panel shown instead of cards, if any.
    QString emptyTitle() const;
    QList<LoadEventCard*> cards() const { return m_cards; }
    ScreenNotices* notices() const { return m_notices; }
    bool showsSpinner() const;

signals:
    void backRequested();
    void eventOpened(const EventModel& event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeEmptyPanel(const QString& title, const QString& text);
    void refresh();
    void rebuildCards();

    std::shared_ptr<FileDialogs> m_dialogs;
    EventsController* m_controller;
    BackButton* m_back = nullptr;
    QWidget* m_body = nullptr;
    ResponsiveRow* m_locationRow = nullptr;
    ElidedLabel* m_location = nullptr;
    DashboardButton* m_select = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_noLocation = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    QList<LoadEventCard*> m_cards;
    QList<EventModel> m_shownEvents;
    ScreenNotices* m_notices = nullptr;
};

} // namespace glimmora
