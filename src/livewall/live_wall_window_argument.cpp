#include "livewall/live_wall_window_argument.h"

#include "base/json_values.h"
#include "event/event_document.h"

#include <exception>

namespace glimmora {

namespace {

// The object of a live wall argument, or nothing.
std::optional<Json> liveWallObject(const QString& argumentText) {
    if (argumentText.trimmed().isEmpty()) {
        return std::nullopt;
    }
    try {
        Json argument = parseJson(argumentText.toUtf8());
        const Json* type = jsonMember(argument, "type");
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
    const EventDesign& design = event.design();
    LiveWallWindowArgument argument;
    argument.eventId = event.eventId();
    argument.eventName = event.eventName();
    argument.eventFolderPath = event.eventFolderPath();
    argument.selectedShape = design.selectedShape();
    argument.backgroundPath = design.backgroundPath();
    argument.logoPath = design.logoPath();
    argument.framePath = design.framePath();
    argument.customShapePath = design.customShapePath();
    argument.nameFontFamily = design.nameFontFamily();
    argument.messageFontFamily = design.messageFontFamily();
    argument.nameTextColor = design.nameTextColor();
    argument.messageTextColor = design.messageTextColor();
    argument.namePosition = design.namePosition();
    argument.messagePosition = design.messagePosition();
    argument.nameYAdjustment = design.nameYAdjustment();
    argument.messageYAdjustment = design.messageYAdjustment();
    return argument;
}

std::optional<LiveWallWindowArgument> LiveWallWindowArgument::read(const QString& argumentText) {
    const std::optional<Json> object = liveWallObject(argumentText);
    if (!object) {
        return std::nullopt;
    }
    const std::optional<double> nameY = yAdjustment(*object, "nameYAdjustment");
    const std::optional<double> messageY = yAdjustment(*object, "messageYAdjustment");
    if (!nameY || !messageY) {
        return std::nullopt;
    }
    LiveWallWindowArgument argument;
    argument.eventId = jsonText(jsonMember(*object, "eventId"));
    argument.eventFolderPath = jsonText(jsonMember(*object, "eventFolderPath"));
    argument.selectedShape = textOr(*object, "selectedShape", argument.selectedShape);
    argument.backgroundPath = jsonTextForm(jsonMember(*object, "backgroundPath"));
    argument.logoPath = jsonTextForm(jsonMember(*object, "logoPath"));
    argument.framePath = jsonTextForm(jsonMember(*object, "framePath"));
    argument.customShapePath = jsonTextForm(jsonMember(*object, "customShapePath"));
    argument.nameFontFamily = normalizeDesignFontFamily(jsonMember(*object, "nameFontFamily"));
    argument.messageFontFamily =
        normalizeDesignFontFamily(jsonMember(*object, "messageFontFamily"));
    argument.nameTextColor = textOr(*object, "nameTextColor", argument.nameTextColor);
    argument.messageTextColor = textOr(*object, "messageTextColor", argument.messageTextColor);
    argument.namePosition = textOr(*object, "namePosition", argument.namePosition);
    argument.messagePosition = textOr(*object, "messagePosition", argument.messagePosition);
    argument.nameYAdjustment = *nameY;
    argument.messageYAdjustment = *messageY;
    return argument;
}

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
    object["selectedShape"] = jsonString(selectedShape);
    object["backgroundPath"] = jsonOptionalString(backgroundPath);
    object["logoPath"] = jsonOptionalString(logoPath);
    object["framePath"] = jsonOptionalString(framePath);
    object["customShapePath"] = jsonOptionalString(customShapePath);
    object["nameFontFamily"] = jsonString(nameFontFamily);
    object["messageFontFamily"] = jsonString(messageFontFamily);
    object["nameTextColor"] = jsonString(nameTextColor);
    object["messageTextColor"] = jsonString(messageTextColor);
    object["namePosition"] = jsonString(namePosition);
    object["messagePosition"] = jsonString(messagePosition);
    object["nameYAdjustment"] = nameYAdjustment;
    object["messageYAdjustment"] = messageYAdjustment;
    return QString::fromUtf8(dumpJson(object));
}

} // namespace glimmora
