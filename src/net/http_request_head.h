#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace glimmora {

// What a request head says about the request, as far as the connection guard needs it.
struct HttpRequestHead {
    QByteArray method;
    // The request target, an origin form starting with "/".
    QByteArray target;
    std::optional<qint64> contentLength;
    bool chunked = false;
    // The first Content-Type value; nothing when absent or empty.
    std::optional<QByteArray> contentType;
    // Asks to speak WebSocket on the connection.
    bool upgrade = false;

    // Reads a head without its final blank line: a request line "METHOD /target HTTP/1.x" and
    // header lines "Name: value" (lines end in LF, a CR before it is dropped). Nothing for a head
    // that a server must refuse with 400: a malformed line, a Content-Length that is not a number,
    // negative or given twice differently, a Transfer-Encoding other than chunked, or both.
    // Pure; safe on any thread.
    static std::optional<HttpRequestHead> parse(const QByteArray& head);
};

} // namespace glimmora
