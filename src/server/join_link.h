#pragma once

#include <QString>

namespace glimmora {

// The link a guest device scans to join the current event session.
class JoinLink {
public:
    // http://HOST:PORT/join?eventId=…&generation=…&token=…&v=1, each query value
    // percent-encoded as a query component.
    static QString joinUrl(const QString& host, int port, const QString& eventId, qint64 generation,
                           const QString& token);
};

} // namespace glimmora
