/*
 * Reads loosely typed JSON members and converts between JSON and Qt types. Readers take the
 * pointer that jsonMember returns, so a missing member, or a parent that is no object, passes
 * through as null and ends in each reader's own fallback. Numbers and numeric strings are both
 * accepted, the strings by way of jsonText.
 */
#include "base/json_values.h"

#include "base/app_error.h"

#include <cmath>
#include <limits>

namespace glimmora {

const Json* jsonMember(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> jsonTextForm(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get_ref<const std::string&>());
    }
    // Booleans, numbers, arrays and objects all come out as compact JSON, so true gives "true".
    return QString::fromStdString(value->dump());
}

QString jsonText(const Json* value) {
    return jsonTextForm(value).value_or(QString());
}

double readDouble(const Json* value) {
    if (value != nullptr && value->is_number()) {
        // An infinite or NaN number falls through to the text form, where dump() writes "null";
        // that does not parse, so the result is 0.
        const double number = value->get<double>();
        if (std::isfinite(number)) {
            return number;
        }
    }
    bool ok = false;
    const double parsed = jsonText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

std::optional<qint64> readInteger(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        // Unsigned values above the qint64 range are capped before the cast, which would otherwise
        // wrap them to negatives: 18446744073709551615 gives 9223372036854775807.
        return value->is_number_unsigned()
                   ? static_cast<qint64>(std::min<std::uint64_t>(
                         value->get<std::uint64_t>(),
                         static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())))
                   : value->get<qint64>();
    }
    if (value->is_number_float()) {
        const double number = std::trunc(value->get<double>());
        constexpr double limit = 9.2233720368547748e18;
        // NaN and the range are dealt with before the cast, because converting a double that does
        // not fit is undefined behaviour. 1e19 gives the largest qint64, -1e19 the smallest.
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        if (number >= limit) {
            return std::numeric_limits<qint64>::max();
        }
        if (number <= -limit) {
            return std::numeric_limits<qint64>::min();
        }
        return static_cast<qint64>(number);
    }
    QString text = jsonText(value).trimmed();
    if (text.startsWith(u'+')) {
        text.remove(0, 1);
    }
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok, 10);
    // Refuses a second plus sign: "++5" is "+5" after the cut above, which toLongLong alone would
    // accept.
    if (!ok || text.isEmpty() || !(text[0].isDigit() || text[0] == u'-')) {
        return std::nullopt;
    }
    return parsed;
}

Json parseJson(const QByteArray& utf8) {
    try {
        return Json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const Json::exception& e) {
        throw AppError::format(QString::fromUtf8(e.what()));
    }
}

QByteArray dumpJson(const Json& value, int indent) {
    // The replace handler puts U+FFFD in place of invalid UTF-8 inside strings, where the default
    // handler would throw.
    const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace glimmora
