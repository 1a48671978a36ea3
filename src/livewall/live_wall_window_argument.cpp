/*
 * Converts between an event and the JSON argument text that starts its wall window. The writing
 * side copies the event's ids and design fields into a plain value and flattens them into one
 * top-level object; the reading side parses that text and fills the same value again. Reading and
 * the event check share one gate, which turns blank text, broken JSON and a foreign "type" into
 * nothing instead of an exception.
 */
#include "livewall/live_wall_window_argument.h"

#include "base/json_values.h"
#include "event/event_document.h"

#include <exception>

namespace glimmora {

namespace {

// The object of a live wall argument, or nothing.
std::optional<Json> liveWallObject(const QString& argumentText) {
    // Blank text is turned away before the parser sees it, so the try block only has to deal with
    // text that holds something.
    if (argumentText.trimmed().isEmpty()) {
        return std::nullopt;
    }
    try {
        Json argument = parseJson(argumentText.toUtf8());
        const Json* type = jsonMember(argument, "type");
        // The string check comes before get(), which throws on any other kind of value; a "type"
        // of 5 is refused here without an exception.
        if (type == nullptr || !type->is_string() || type->get<std::string>() != "live_wall") {
            return std::nullopt;
        }
        return argument;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString textOr(const Json& object, std::string_view key, const QString& fallback) {
    return jsonTextForm(jsonMember(object, key)).value_or(fallback);
}

// A number, or 0 when absent or null; nothing for any other value.
std::optional<double> yAdjustment(const Json& object, std::string_view key) {
    // Absent and null give 0 and 12 gives 12.0, but the string "12" gives nothing, which makes
    // read() refuse the whole text.
    const Json* value = jsonMember(object, key);
    if (value == nullptr || value->is_null()) {
        return 0.0;
    }
    if (!value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

} // namespace

LiveWallWindowArgument LiveWallWindowArgument::forEvent(const EventModel& event) {
    LiveWallWindowArgument argument;
    argument.eventId = event.eventId();
    argument.eventName = event.eventName();
    argument.eventFolderPath = event.eventFolderPath();
    argument.design = event.design().fields();
    return argument;
}

std::optional<LiveWallWindowArgument> LiveWallWindowArgument::read(const QString& argumentText) {
    const std::optional<Json> object = liveWallObject(argumentText);
    if (!object) {
        return std::nullopt;
    }
    // Both adjustments are settled before any field is filled, so one bad number never leaves a
    // half-read argument.
    const std::optional<double> nameY = yAdjustment(*object, "nameYAdjustment");
    const std::optional<double> messageY = yAdjustment(*object, "messageYAdjustment");
    if (!nameY || !messageY) {
        return std::nullopt;
    }
    LiveWallWindowArgument argument;
    argument.eventId = jsonText(jsonMember(*object, "eventId"));
    argument.eventFolderPath = jsonText(jsonMember(*object, "eventFolderPath"));
    EventDesign::Fields& design = argument.design;
    // The fallback is the field's own default, so a missing key keeps what a fresh argument starts
    // with, here "square".
    design.selectedShape = textOr(*object, "selectedShape", design.selectedShape);
    design.backgroundPath = jsonTextForm(jsonMember(*object, "backgroundPath"));
    design.logoPath = jsonTextForm(jsonMember(*object, "logoPath"));
    design.framePath = jsonTextForm(jsonMember(*object, "framePath"));
    design.customShapePath = jsonTextForm(jsonMember(*object, "customShapePath"));
    design.nameFontFamily = normalizeDesignFontFamily(jsonMember(*object, "nameFontFamily"));
    design.messageFontFamily = normalizeDesignFontFamily(jsonMember(*object, "messageFontFamily"));
    design.nameTextColor = textOr(*object, "nameTextColor", design.nameTextColor);
    design.messageTextColor = textOr(*object, "messageTextColor", design.messageTextColor);
    design.namePosition = textOr(*object, "namePosition", design.namePosition);
    design.messagePosition = textOr(*object, "messagePosition", design.messagePosition);
    design.nameYAdjustment = *nameY;
    design.messageYAdjustment = *messageY;
    return argument;
}

// Looks at the type and the event id only, so a text can match here although read() refuses it for
// a bad Y adjustment.
bool LiveWallWindowArgument::isForEvent(const QString& argumentText, const QString& eventId) {
    const std::optional<Json> object = liveWallObject(argumentText);
    return object && jsonText(jsonMember(*object, "eventId")) == eventId;
}

QString LiveWallWindowArgument::toText() const {
    Json object = Json::object();
    object["type"] = "live_wall";
    object["eventId"] = jsonString(eventId);
    object["eventName"] = jsonString(eventName);
    object["eventFolderPath"] = jsonString(eventFolderPath);
    // The design's keys as the event document writes them, in its order.
    const Json designKeys = EventDesign(design).toJson();
    // Four keys are set above and the design adds the thirteen that read() looks up, which makes
    // seventeen. A design key named like one of the four would overwrite it.
    for (auto key = designKeys.begin(); key != designKeys.end(); ++key) {
        object[key.key()] = key.value();
    }
    return QString::fromUtf8(dumpJson(object));
}

} // namespace glimmora
