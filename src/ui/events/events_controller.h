#pragma once

#include "event/event_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace glimmora {

// The event list's state and sequences, without widgets: the event location, the events found
// there, their photo counts (all at once, when every count is in) and the loading state.
class EventsController : public QObject {
    Q_OBJECT

public:
    enum class Content {
        NoLocation,
        Loading,
        Empty,
        Events,
    };

    // Asks the operator for a folder; nothing when cancelled.
    using ChooseFolder = std::function<QCoro::Task<std::optional<QString>>(QString title)>;

    explicit EventsController(ChooseFolder chooseFolder, QObject* parent = nullptr);

    const std::optional<QString>& location() const { return m_location; }
    const QList<EventModel>& events() const { return m_events; }
    // Nothing for an event until every event of the list is counted.
    std::optional<int> photoCount(const QString& eventId) const;
    bool isLoading() const { return m_loading; }
    Content content() const;

    // "1 Photo", "0 Photos", "12 Photos".
    static QString photoCountText(int count);
    // Day and month in two digits: 05/03/2026.
    static QString dateText(const EventModel& event);

    // Opens on the location chosen last time, without writing it again.
    QCoro::Task<> restoreLastEventLocation();
    QCoro::Task<> selectEventLocation();

signals:
    void changed();
    void notice(const QString& message);

private:
    // Lists the location; a later request makes this one's answer stale.
    QCoro::Task<bool> list(QString location, int request);
    QCoro::Task<> countPhotos(QList<EventModel> events, int request);

    ChooseFolder m_chooseFolder;
    std::optional<QString> m_location;
    QList<EventModel> m_events;
    std::optional<QHash<QString, int>> m_photoCounts;
    bool m_loading = false;
    int m_request = 0;
};

} // namespace glimmora
