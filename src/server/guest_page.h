#pragma once

#include "net/http_response.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace glimmora {

// The upload page that a guest's browser gets from the join link: one HTML file with its own
// inline style and script, built into the program, under a policy that allows nothing else.
class GuestPage {
public:
    // The answer to the link the page was opened with, and the client id it was made for.
    struct Join {
        HttpResponse answer;
        QString clientId;
    };

    // Whether an Accept header lists text/html, as every browser's navigation does; the
    // companion app's requests do not.
    static bool wanted(const QByteArray& accept);
    // Whether an Accept-Encoding header takes gzip.
    static bool takesGzip(const QByteArray& acceptEncoding);

    // The page; `host` is the request's Host header, for the address of the device socket.
    // `join` is written into the page so that it need not ask again; gzipped when `gzip`.
    static HttpResponse response(const QByteArray& host,
                                 const std::optional<Join>& join = std::nullopt, bool gzip = false);
};

} // namespace glimmora
