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
    // A body must arrive at least this fast on average (after a grace period of headTimeoutMs);
    // checked on a clock, so a body that stops is checked too.
    qint64 minBodyBytesPerSecond = 8 * 1024;
    // A body that brings no byte for this long ends with 408, and its room goes to others.
    int bodyStallTimeoutMs = 20'000;
    // A body that waited this long for room in the budget below ends with 503, so that a
    // client is never left waiting without an answer.
    int bodyRoomWaitTimeoutMs = 20'000;
    // Request bodies being read, over all connections together; a request whose body has no
    // room waits, unread, for others to make room. The HTTP server holds a body twice while it
    // reads it, so memory for bodies stays below twice this.
    qint64 bodyMemoryBudgetBytes = 128 * 1024 * 1024;
    // What one upload taken over from the HTTP server holds in memory at most (its read-ahead,
    // the pieces on their way to disk and its text fields). It reserves room in the budget above
    // only for the bytes it holds, as they arrive, never for its whole length: a connection that
    // sends nothing holds nothing.
    qint64 streamedBodyMemoryBytes = 1024 * 1024;
    // Uploads in flight from one device at once; a phone sends one at a time, and a few more
    // cover retries while a lost connection has not timed out yet.
    int maxUploadsPerDevice = 4;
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
