#pragma once

#include "base/json_values.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace glimmora {

// One answer of the local event server.
struct HttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Why the request failed, for the request log only; never sent.
    QString logNote;

    // Compact UTF-8 JSON, not cached.
    static HttpResponse json(int status, const Json& body);
    // A plain-text body, not cached.
    static HttpResponse text(int status, const QByteArray& body);

    // The whole answer as sent on the wire (HTTP/1.1, with Content-Length).
    QByteArray serialize(bool closeConnection = false) const;
};

} // namespace glimmora
