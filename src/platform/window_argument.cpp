/*
 * Decides from the start argument whether a process is a live wall window; blank text, unreadable
 * JSON and a missing or non-string type give false.
 */
#include "platform/window_argument.h"

#include "base/json_values.h"

namespace glimmora {

bool isLiveWallWindowArgument(const QString& argumentText) {
    if (argumentText.trimmed().isEmpty()) {
        return false;
    }
    try {
        const Json argument = parseJson(argumentText.toUtf8());
        const Json* type = jsonMember(argument, "type");
        return type != nullptr && type->is_string() && type->get<std::string>() == "live_wall";
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace glimmora
