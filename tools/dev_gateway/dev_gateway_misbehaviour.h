#pragma once

#include <QByteArray>
#include <QString>

namespace glimmora {

// How the development gateway departs from a correct answer, so that every outcome the client
// maps can be produced on purpose.
struct DevGatewayMisbehaviour {
    enum class Mode {
        None,        // answer correctly (after the delay)
        Status,      // a JSON error answer with `status`, `code` and `error`
        Html,        // an HTML error page with `status`
        InvalidUtf8, // a 200 answer whose body is not UTF-8
        Drop,        // close the connection without answering
        StallBody,   // send the head and part of the body, then nothing more
        RawBody,     // `status` and `body` exactly as given (application/json)
    };
    Mode mode = Mode::None;
    // Waited before answering; with Mode::None the generation is "processing" meanwhile.
    int delayMs = 0;
    int status = 500;
    QString code;
    QString error;
    QByteArray body;
    // Only requests to this path misbehave; empty for every path.
    QString path;
    // This many matching requests are answered correctly first.
    int skipRequests = 0;
};

} // namespace glimmora
