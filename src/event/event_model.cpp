/*
 * Reads, writes and copies an event. Reading collects the members into a Fields value and passes
 * the nested design and AI sections to their own classes; writing mirrors that. Dates are the
 * strict part, as a bad one throws. Required texts are not checked here, so a document should pass
 * validateEventJson first, as it does in readEventModelFromFile.
 */
#include "event/event_model.h"

#include "base/app_error.h"

namespace glimmora {

namespace {

// There is no default date: text that parseIso rejects throws, and the message quotes it
// untrimmed.
DateTime readDate(const Json& json, std::string_view key) {
    const QString text = jsonText(jsonMember(json, key));
    if (const auto value = DateTime::parseIso(text.trimmed())) {
        return *value;
    }
    throw AppError::format(QStringLiteral("Invalid date format: %1").arg(text));
}

} // namespace

// Phone numbers are collected only for a JSON true. A design or ai member that is not an object is
// replaced by a default one, without an error.
EventModel EventModel::fromJson(const Json& json) {
    const Json* phone = jsonMember(json, "collectPhoneNumber");
    const QString status = jsonText(jsonMember(json, "status"));
    const Json* design = jsonMember(json, "design");
    const Json* ai = jsonMember(json, "ai");
    return EventModel(Fields{
        .eventId = jsonText(jsonMember(json, "eventId")),
        .eventName = jsonText(jsonMember(json, "eventName")),
        .clientName = jsonText(jsonMember(json, "clientName")),
        .eventDate = readDate(json, "eventDate"),
        .eventFolderPath = jsonText(jsonMember(json, "eventFolderPath")),
        .collectPhoneNumber = phone != nullptr && phone->is_boolean() && phone->get<bool>(),
        .status = status == u"closed"   ? EventStatus::Closed
                  : status == u"paused" ? EventStatus::Paused
                                        : EventStatus::Running,
        .createdAt = readDate(json, "createdAt"),
        .updatedAt = readDate(json, "updatedAt"),
        .design = design != nullptr && design->is_object() ? EventDesign::fromJson(*design)
                                                           : EventDesign(),
        .ai = ai != nullptr && ai->is_object() ? EventAiSettings::fromJson(*ai) : EventAiSettings(),
    });
}

Json EventModel::toJson() const {
    Json json = Json::object();
    json["eventId"] = jsonString(m.eventId);
    json["eventName"] = jsonString(m.eventName);
    json["clientName"] = jsonString(m.clientName);
    json["eventDate"] = jsonString(m.eventDate.toIsoString());
    json["eventFolderPath"] = jsonString(m.eventFolderPath);
    json["collectPhoneNumber"] = m.collectPhoneNumber;
    json["status"] = jsonString(eventStatusName(m.status));
    json["createdAt"] = jsonString(m.createdAt.toIsoString());
    json["updatedAt"] = jsonString(m.updatedAt.toIsoString());
    json["design"] = m.design.toJson();
    json["ai"] = m.ai.toJson();
    return json;
}

// The same text goes into event.json and the current-event file, so readEventModelFromFile can
// read either.
QByteArray EventModel::toJsonString() const {
    return dumpJson(toJson(), 2);
}

// The updatedAt time does not move by itself: a caller changing the status or design has to give
// the new time, as saveWithStatus does. The id, names, folder path and createdAt are carried over.
EventModel EventModel::copyWith(const Changes& changes) const {
    Fields f = m;
    if (changes.status) {
        f.status = *changes.status;
    }
    if (changes.updatedAt) {
        f.updatedAt = *changes.updatedAt;
    }
    if (changes.design) {
        f.design = *changes.design;
    }
    if (changes.ai) {
        f.ai = *changes.ai;
    }
    return EventModel(std::move(f));
}

} // namespace glimmora
