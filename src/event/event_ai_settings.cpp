/*
 * Converts an event's AI settings to and from JSON, handing each style object to EventAiStyle and
 * keeping the list order both ways.
 */
#include "event/event_ai_settings.h"

namespace glimmora {

EventAiSettings EventAiSettings::fromJson(const Json& json) {
    const Json* enabled = jsonMember(json, "enabled");
    QList<EventAiStyle> styles;
    if (const Json* list = jsonMember(json, "styles"); list != nullptr && list->is_array()) {
        for (const Json& element : *list) {
            if (element.is_object()) {
                styles.append(EventAiStyle::fromJson(element));
            }
        }
    }
    // Only a JSON boolean true switches AI on; a missing member, null, 1 or "true" gives false,
    // without an error.
    return {enabled != nullptr && enabled->is_boolean() && enabled->get<bool>(), std::move(styles)};
}

Json EventAiSettings::toJson() const {
    Json json = Json::object();
    json["enabled"] = m_enabled;
    Json styles = Json::array();
    for (const EventAiStyle& style : m_styles) {
        styles.push_back(style.toJson());
    }
    json["styles"] = std::move(styles);
    return json;
}

} // namespace glimmora
