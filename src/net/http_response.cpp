/*
 * Builds answers and lays them out as HTTP/1.1 bytes. The factories fill in status, headers and
 * body; serialize writes the status line, the headers in list order, a length it works out itself,
 * a blank line and the body.
 */
#include "net/http_response.h"

#include <QHash>

namespace glimmora {

namespace {

// A status not in the table still gives a well-formed status line: 418 becomes "HTTP/1.1 418
// Status".
QByteArray reasonPhrase(int status) {
    static const QHash<int, QByteArray> phrases = {
        {200, "OK"},
        {400, "Bad Request"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {413, "Payload Too Large"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    return phrases.value(status, QByteArrayLiteral("Status"));
}

} // namespace

HttpResponse HttpResponse::json(int status, const Json& body) {
    return {status,
            {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
            dumpJson(body)};
}

HttpResponse HttpResponse::text(int status, const QByteArray& body) {
    return {status, {{"Content-Type", "text/plain"}, {"Cache-Control", "no-store"}}, body};
}

QByteArray HttpResponse::serialize(bool closeConnection) const {
    QByteArray wire =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        wire += name + ": " + value + "\r\n";
    }
    // Counted in bytes from the body, so "Endpoint not found" gives 18. The headers list should
    // not carry a Content-Length of its own, or the answer would have two.
    wire += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (closeConnection) {
        wire += "Connection: close\r\n";
    }
    wire += "\r\n";
    wire += body;
    return wire;
}

} // namespace glimmora
