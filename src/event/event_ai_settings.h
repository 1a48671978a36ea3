#pragma once

#include "base/json_values.h"
#include "event/event_ai_style.h"

#include <QList>

namespace glimmora {

// Whether an event offers AI generation, and its styles in the operator's order.
class EventAiSettings {
public:
    EventAiSettings() = default;
    EventAiSettings(bool enabled, QList<EventAiStyle> styles)
        : m_enabled(enabled), m_styles(std::move(styles)) {}

    static EventAiSettings fromJson(const Json& json);
    Json toJson() const;
    // Keeps `enabled`, takes the given styles.
    EventAiSettings copyWith(QList<EventAiStyle> styles) const {
        return {m_enabled, std::move(styles)};
    }

    bool enabled() const { return m_enabled; }
    const QList<EventAiStyle>& styles() const { return m_styles; }

    bool operator==(const EventAiSettings&) const = default;

private:
    bool m_enabled = false;
    QList<EventAiStyle> m_styles;
};

} // namespace glimmora
