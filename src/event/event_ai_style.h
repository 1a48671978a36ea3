/*
 * Holds one AI style as a value: a Fields struct behind read access, with no setters. A changed
 * style comes from copyWith, which takes a Changes struct and returns a new object. JSON
 * conversion goes through the same Fields.
 */
#pragma once

#include "base/json_values.h"

#include <QString>

#include <optional>

namespace glimmora {

// One AI style an event offers. The three gateway fields form its registration.
class EventAiStyle {
public:
    // A field added here joins the comparison by itself, but fromJson and toJson name each field
    // and need the new one added by hand.
    struct Fields {
        QString id;
        QString name;
        QString prompt;
        std::optional<QString> templateId;
        bool enabled = true;
        std::optional<QString> gatewayStyleRef;
        std::optional<QString> gatewayPromptHash;
        std::optional<qint64> gatewayRevision;

        bool operator==(const Fields&) const = default;
    };

    // What a copy replaces; fields left empty are kept.
    struct Changes {
        std::optional<QString> name;
        std::optional<QString> prompt;
        // Optional as well, so that false, which turns the style off, can be told from no change.
        std::optional<bool> enabled;
        // An empty value here cannot erase a stored one; that takes clearGatewayRegistration,
        // which removes the three together.
        std::optional<QString> gatewayStyleRef;
        std::optional<QString> gatewayPromptHash;
        std::optional<qint64> gatewayRevision;
        // Drops the registration whatever gateway values are given.
        bool clearGatewayRegistration = false;
    };

    EventAiStyle() = default;
    explicit EventAiStyle(Fields fields) : m(std::move(fields)) {}

    static EventAiStyle fromJson(const Json& json);
    Json toJson() const;
    EventAiStyle copyWith(const Changes& changes) const;

    const Fields& fields() const { return m; }
    const QString& id() const { return m.id; }
    const QString& name() const { return m.name; }
    const QString& prompt() const { return m.prompt; }
    const std::optional<QString>& templateId() const { return m.templateId; }
    bool enabled() const { return m.enabled; }
    const std::optional<QString>& gatewayStyleRef() const { return m.gatewayStyleRef; }
    const std::optional<QString>& gatewayPromptHash() const { return m.gatewayPromptHash; }
    const std::optional<qint64>& gatewayRevision() const { return m.gatewayRevision; }

    bool operator==(const EventAiStyle&) const = default;

private:
    Fields m;
};

} // namespace glimmora
