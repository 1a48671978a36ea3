#pragma once

#include <QtGlobal>

namespace glimmora {

// Bounds the local event server sets on every connection, so that a bad or hostile client never
// takes memory or connections away from the guests' devices.
struct HttpLimits {
    int maxHeadBytes = 16 * 1024;
    // Bodies on paths other than the upload.
    qint64 maxSmallBodyBytes = 64 * 1024;
    // The largest photo plus room for the text fields and the multipart framing.
    qint64 maxUploadBodyBytes = 15 * 1024 * 1024 + 1024 * 1024;
    // A request head must arrive completely within this time.
    int headTimeoutMs = 30'000;
    // A connection that sends nothing between requests is closed after this time.
    int idleTimeoutMs = 60'000;
    // A body must arrive at least this fast on average (after a grace period of headTimeoutMs).
    qint64 minBodyBytesPerSecond = 8 * 1024;
    // Simultaneous connections, device sockets included.
    int maxConnections = 900;
    // Simultaneous connections from one address: far above what a phone opens, low enough that
    // one client holding connections open leaves room for every other device.
    int maxConnectionsPerAddress = 300;
};

} // namespace glimmora
