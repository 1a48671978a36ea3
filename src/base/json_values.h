#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace glimmora {

// Key order is part of every document the application writes.
using Json = nlohmann::ordered_json;

// The member `key` of an object, or null when the value is no object or lacks the key.
const Json* jsonMember(const Json& object, std::string_view key);

// The value turned into text (the number 12 gives "12"); a missing value or null gives nothing.
std::optional<QString> jsonTextForm(const Json* value);
// The same, with nothing read as "".
QString jsonText(const Json* value);

// A finite number unchanged, else the text form parsed as a decimal (blanks ignored) when it is
// finite, else 0.
double readDouble(const Json* value);

// An integer from a number (cut toward zero) or from a decimal text; nothing otherwise.
std::optional<qint64> readInteger(const Json* value);

// Decodes UTF-8 JSON text; a text that is not JSON raises a format error.
Json parseJson(const QByteArray& utf8);

// Compact or indented UTF-8 text, non-ASCII characters as they are.
QByteArray dumpJson(const Json& value, int indent = -1);

inline Json jsonString(const QString& text) {
    return Json(text.toStdString());
}
inline Json jsonOptionalString(const std::optional<QString>& text) {
    return text ? jsonString(*text) : Json(nullptr);
}

} // namespace glimmora
