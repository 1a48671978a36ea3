/*
 * Converts an event's design to and from JSON. On reading, shape, colour and position texts have
 * defaults, paths stay optional, and font names are narrowed to the known list. The finished
 * Fields goes to the EventDesign constructor, which works out the shape; writing uses the stored
 * name, not that shape.
 */
#include "event/event_design.h"

#include "event/event_document.h"

namespace glimmora {

namespace {

// Falls back only when jsonTextForm yields nothing; a text it does yield is kept with no check
// against known names.
QString textOr(const Json& json, std::string_view key, const QString& fallback) {
    return jsonTextForm(jsonMember(json, key)).value_or(fallback);
}

} // namespace

EventDesign EventDesign::fromJson(const Json& json) {
    // The fallbacks are the initial values of Fields, so a document without these members reads
    // the same as a new design.
    const Fields defaults;
    Fields f;
    f.selectedShape = textOr(json, "selectedShape", defaults.selectedShape);
    f.backgroundPath = jsonTextForm(jsonMember(json, "backgroundPath"));
    f.logoPath = jsonTextForm(jsonMember(json, "logoPath"));
    f.framePath = jsonTextForm(jsonMember(json, "framePath"));
    f.customShapePath = jsonTextForm(jsonMember(json, "customShapePath"));
    // An unlisted font turns into "Default" here, so saving the design again writes "Default" and
    // not the font the document named.
    f.nameFontFamily = normalizeDesignFontFamily(jsonMember(json, "nameFontFamily"));
    f.messageFontFamily = normalizeDesignFontFamily(jsonMember(json, "messageFontFamily"));
    f.nameTextColor = textOr(json, "nameTextColor", defaults.nameTextColor);
    f.messageTextColor = textOr(json, "messageTextColor", defaults.messageTextColor);
    f.namePosition = textOr(json, "namePosition", defaults.namePosition);
    f.messagePosition = textOr(json, "messagePosition", defaults.messagePosition);
    f.nameYAdjustment = readDouble(jsonMember(json, "nameYAdjustment"));
    f.messageYAdjustment = readDouble(jsonMember(json, "messageYAdjustment"));
    return EventDesign(std::move(f));
}

Json EventDesign::toJson() const {
    Json json = Json::object();
    json["selectedShape"] = jsonString(m.selectedShape);
    json["backgroundPath"] = jsonOptionalString(m.backgroundPath);
    json["logoPath"] = jsonOptionalString(m.logoPath);
    json["framePath"] = jsonOptionalString(m.framePath);
    json["customShapePath"] = jsonOptionalString(m.customShapePath);
    json["nameFontFamily"] = jsonString(m.nameFontFamily);
    json["messageFontFamily"] = jsonString(m.messageFontFamily);
    json["nameTextColor"] = jsonString(m.nameTextColor);
    json["messageTextColor"] = jsonString(m.messageTextColor);
    json["namePosition"] = jsonString(m.namePosition);
    json["messagePosition"] = jsonString(m.messagePosition);
    // Stored as reals, so whole values keep their decimal point.
    json["nameYAdjustment"] = m.nameYAdjustment;
    json["messageYAdjustment"] = m.messageYAdjustment;
    return json;
}

} // namespace glimmora
