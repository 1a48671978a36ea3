#pragma once

#include <QString>
#include <QUrlQuery>

#include <optional>

namespace glimmora {

// The values of a device request's query, decoded.
class RequestQuery {
public:
    // Nothing when the key is absent; an empty text when it is present without a value.
    static std::optional<QString> value(const QUrlQuery& query, const QString& key) {
        if (!query.hasQueryItem(key)) {
            return std::nullopt;
        }
        return query.queryItemValue(key, QUrl::FullyDecoded);
    }

    static std::optional<QString> trimmedValue(const QUrlQuery& query, const QString& key) {
        auto found = value(query, key);
        if (found) {
            *found = found->trimmed();
        }
        return found;
    }
};

} // namespace glimmora
