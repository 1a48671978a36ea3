/*
 * Waits until a whole line is buffered on a local socket and returns it without its line end. All
 * waits draw on one deadline, so a peer sending byte by byte gains no extra time.
 */
#include "platform/window_message_line.h"

#include "base/signal_wait.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>

namespace glimmora {

QCoro::Task<std::optional<QByteArray>> WindowMessageLine::read(QLocalSocket& socket,
                                                               qsizetype maxBytes,
                                                               std::chrono::milliseconds timeout) {
    QPointer<QLocalSocket> guarded(&socket);
    const QDeadlineTimer deadline(timeout);
    while (!socket.canReadLine()) {
        // The line end counts towards the bound.
        if (socket.bytesAvailable() > maxBytes || deadline.hasExpired()) {
            co_return std::nullopt;
        }
        // Reached only when no full line is buffered, so a line sent just before the peer closed
        // is still returned.
        if (socket.state() == QLocalSocket::UnconnectedState) {
            co_return std::nullopt;
        }
        co_await waitForSignal(
            &socket, &QLocalSocket::readyRead,
            std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        // The socket may be deleted during the wait, and the loop condition would then use a
        // dangling reference.
        if (!guarded) {
            co_return std::nullopt;
        }
    }
    QByteArray line = socket.readLine(maxBytes + 2);
    // With a bound of 16, 16 bytes and "\n" make 17 and pass; one byte more makes 18 and is
    // refused. A "\r" counts too.
    if (!line.endsWith('\n') || line.size() > maxBytes + 1) {
        co_return std::nullopt;
    }
    line.chop(1);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    co_return line;
}

} // namespace glimmora
