/*
 * Reads, writes and copies one AI style. Reading fills a Fields value and wraps it in an
 * EventAiStyle; writing puts the same members back. A copy starts from the current fields and lays
 * the given changes over them.
 */
#include "event/event_ai_style.h"

namespace glimmora {

EventAiStyle EventAiStyle::fromJson(const Json& json) {
    Fields f;
    f.id = jsonText(jsonMember(json, "id"));
    f.name = jsonText(jsonMember(json, "name"));
    f.prompt = jsonText(jsonMember(json, "prompt"));
    f.templateId = jsonTextForm(jsonMember(json, "templateId"));
    const Json* enabled = jsonMember(json, "enabled");
    // Only an explicit JSON false disables a style: a missing member, null or the text "false"
    // leaves it enabled, the reverse of how EventAiSettings reads its own switch.
    f.enabled = !(enabled != nullptr && enabled->is_boolean() && !enabled->get<bool>());
    f.gatewayStyleRef = jsonTextForm(jsonMember(json, "gatewayStyleRef"));
    f.gatewayPromptHash = jsonTextForm(jsonMember(json, "gatewayPromptHash"));
    f.gatewayRevision = readInteger(jsonMember(json, "gatewayRevision"));
    return EventAiStyle(std::move(f));
}

Json EventAiStyle::toJson() const {
    Json json = Json::object();
    json["id"] = jsonString(m.id);
    json["name"] = jsonString(m.name);
    json["prompt"] = jsonString(m.prompt);
    json["templateId"] = jsonOptionalString(m.templateId);
    json["enabled"] = m.enabled;
    json["gatewayStyleRef"] = jsonOptionalString(m.gatewayStyleRef);
    json["gatewayPromptHash"] = jsonOptionalString(m.gatewayPromptHash);
    json["gatewayRevision"] = m.gatewayRevision ? Json(*m.gatewayRevision) : Json(nullptr);
    return json;
}

EventAiStyle EventAiStyle::copyWith(const Changes& changes) const {
    Fields f = m;
    if (changes.name) {
        f.name = *changes.name;
    }
    if (changes.prompt) {
        f.prompt = *changes.prompt;
    }
    if (changes.enabled) {
        f.enabled = *changes.enabled;
    }
    if (changes.clearGatewayRegistration) {
        f.gatewayStyleRef.reset();
        f.gatewayPromptHash.reset();
        f.gatewayRevision.reset();
    } else {
        // Each gateway value is taken on its own: giving only gatewayRevision 4 keeps the old
        // reference and hash beside it, so a caller replacing the whole registration gives all
        // three.
        if (changes.gatewayStyleRef) {
            f.gatewayStyleRef = changes.gatewayStyleRef;
        }
        if (changes.gatewayPromptHash) {
            f.gatewayPromptHash = changes.gatewayPromptHash;
        }
        if (changes.gatewayRevision) {
            f.gatewayRevision = changes.gatewayRevision;
        }
    }
    return EventAiStyle(std::move(f));
}

} // namespace glimmora
