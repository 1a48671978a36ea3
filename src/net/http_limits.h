#pragma once

#include "base/upload_limits.h"

#include <QtGlobal>

namespace glimmora {

// Bounds the local event server sets on every connection, so that a bad or hostile client never
// takes memory or connections away from the guests' devices.
struct HttpLimits {
    int maxHeadBytes = 16 * 1024;
    // Bodies on paths other than the upload.
    qint64 maxSmallBodyBytes = 64 * 1024;
    // The largest photo plus room for the text fields and the multipart framing.
    qint64 maxUploadBodyBytes = UploadLimits::maxBodyBytes;
    // A request head must arrive completely within this time.
    int headTimeoutMs = 30'000;
    // A connection that sends nothing between requests is closed after this time.
    int idleTimeoutMs = 60'000;
    // A body must arrive at least this fast on average (after a grace period of headTimeoutMs).
    qint64 minBodyBytesPerSecond = 8 * 1024;
    // Request bodies being read, over all connections together; a request whose body has no
    // room waits, unread, for others to finish. The HTTP server holds a body twice while it
    // reads it, so memory for bodies stays below twice this.
    qint64 bodyMemoryBudgetBytes = 128 * 1024 * 1024;
    // What one upload taken over from the HTTP server holds in memory at most (its read-ahead,
    // the pieces on their way to disk and its text fields); it reserves this much of the budget
    // above instead of its whole length.
    qint64 streamedBodyMemoryBytes = 1024 * 1024;
    // After a refusal, what the client still sends is read and dropped this long before the
    // connection closes, so that a client still sending its body reads the answer, not a reset.
    int refusalGraceMs = 2000;
    // Requests and device sockets are counted apart: a phone holds its device socket for the
    // whole event and opens request connections besides. A thousand phones, each with its socket
    // and an upload in flight, fit even behind one venue NAT address; one address still leaves
    // room for every other.
    // Simultaneous HTTP connections (everything but device sockets).
    int maxConnections = 1500;
    int maxConnectionsPerAddress = 1200;
    // Simultaneous device sockets.
    int maxDeviceSockets = 1500;
    int maxDeviceSocketsPerAddress = 1200;
};

} // namespace glimmora
