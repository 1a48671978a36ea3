#pragma once

#include "base/date_time.h"
#include "base/json_values.h"
#include "event/event_ai_settings.h"
#include "event/event_design.h"
#include "event/event_status.h"

#include <QString>

#include <optional>

namespace glimmora {

// The record of one photo event; an immutable value whose JSON form is "event.json".
class EventModel {
public:
    struct Fields {
        QString eventId;
        QString eventName;
        QString clientName;
        DateTime eventDate;
        QString eventFolderPath;
        bool collectPhoneNumber = false;
        EventStatus status = EventStatus::Running;
        DateTime createdAt;
        DateTime updatedAt;
        EventDesign design;
        EventAiSettings ai;

        bool operator==(const Fields&) const = default;
    };

    // What a copy replaces. Callers changing status, design or AI pass the time as updatedAt.
    struct Changes {
        std::optional<EventStatus> status;
        std::optional<DateTime> updatedAt;
        std::optional<EventDesign> design;
        std::optional<EventAiSettings> ai;
    };

    EventModel() = default;
    explicit EventModel(Fields fields) : m(std::move(fields)) {}

    // Reads a document that passed validateEventJson; only an unreadable date raises.
    static EventModel fromJson(const Json& json);
    Json toJson() const;
    // The document as stored: two-space indent, no line break after the closing brace.
    QByteArray toJsonString() const;
    EventModel copyWith(const Changes& changes) const;

    const Fields& fields() const { return m; }
    const QString& eventId() const { return m.eventId; }
    const QString& eventName() const { return m.eventName; }
    const QString& clientName() const { return m.clientName; }
    const DateTime& eventDate() const { return m.eventDate; }
    const QString& eventFolderPath() const { return m.eventFolderPath; }
    bool collectPhoneNumber() const { return m.collectPhoneNumber; }
    EventStatus status() const { return m.status; }
    const DateTime& createdAt() const { return m.createdAt; }
    const DateTime& updatedAt() const { return m.updatedAt; }
    const EventDesign& design() const { return m.design; }
    const EventAiSettings& ai() const { return m.ai; }

    bool operator==(const EventModel&) const = default;

private:
    Fields m;
};

} // namespace glimmora
