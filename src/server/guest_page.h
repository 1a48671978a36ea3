#pragma once

#include "net/http_response.h"

#include <QByteArray>

namespace glimmora {

// The upload page that a guest's browser gets from the join link: one HTML file with its own
// inline style and script, built into the program, under a policy that allows nothing else.
class GuestPage {
public:
    // Whether an Accept header lists text/html, as every browser's navigation does; the
    // companion app's requests do not.
    static bool wanted(const QByteArray& accept);

    // The page; `host` is the request's Host header, for the address of the device socket.
    static HttpResponse response(const QByteArray& host);
};

} // namespace glimmora
