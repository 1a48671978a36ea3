#pragma once

#include "net/http_response.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace glimmora {

// Takes the body of one request as it arrives, in place of the HTTP server, which would hold all
// of it in memory, and answers the request once it is complete. Dropped before it is complete,
// the request ends there: the client went or was too slow, and nothing of it may be left behind.
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;

    // The next bytes of the body. An answer refuses the request at once.
    virtual std::optional<HttpResponse> write(QByteArrayView bytes) = 0;
    // Whether it takes more bytes now. While it does not, nothing more is read from the client;
    // it calls back, as it was told when it was made, once it does.
    virtual bool hasRoom() const = 0;
    // Bytes of the body it holds in memory now (not yet on the disk); the memory budget of
    // bodies counts them.
    virtual qint64 heldBytes() const = 0;
    // The whole body has arrived; the answer follows. From here on the sink lives on its own,
    // released by its owner: the body is complete, so it is kept and answered even when the
    // connection ends meanwhile, and the sink deletes itself once it is done.
    virtual void finish() = 0;
};

} // namespace glimmora
