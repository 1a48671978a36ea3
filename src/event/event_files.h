#pragma once

#include "base/date_time.h"
#include "event/event_design.h"
#include "event/event_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace glimmora {

struct NewEvent {
    QString clientName;
    bool collectPhoneNumber = false;
    EventDesign design;
    DateTime eventDate;
    QString eventName;
    QString saveLocation;
};

// Event folders, "event.json" and the application's own small files. Every operation blocks
// and is safe on any thread; EventStorage runs them off the UI thread.
class EventFiles {
public:
    static EventModel readEventModelFromFile(const QString& file);
    static EventModel loadEvent(const QString& folder);
    static void saveEvent(const EventModel& event);
    static EventModel createEvent(const NewEvent& request);
    static EventModel pauseEvent(const EventModel& event);
    static EventModel resumeEvent(const EventModel& event);
    static EventModel closeEvent(const EventModel& event);
    static QList<EventModel> listEvents(const QString& location);

    static void setCurrentEvent(const EventModel& event);
    static std::optional<EventModel> loadCurrentEvent();
    static void clearCurrentEvent();

    static std::optional<QString> loadLastEventLocation();
    static void saveLastEventLocation(const QString& path);

    static QString sanitizeFolderName(const QString& name);
    static QString generateEventId();
    static QString currentEventFile();
    static QString lastEventLocationFile();
    // The header of a new or rebuilt guest CSV.
    static QString guestCsvHeader(bool collectPhoneNumber);
};

} // namespace glimmora
