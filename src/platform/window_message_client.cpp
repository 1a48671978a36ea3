/*
 * Delivers one method name to another window over a local socket and returns normally only when
 * the answer is "true". Connecting and waiting for the answer share one deadline, and each failure
 * is raised as an AppError naming the window.
 */
#include "platform/window_message_client.h"

#include "base/app_error.h"
#include "base/signal_wait.h"
#include "platform/window_message_line.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace glimmora {

QCoro::Task<> WindowMessageClient::send(QString endpointName, QString method,
                                        std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    const auto remaining = [&deadline] {
        // Stays at 1 ms or more, even when the deadline has passed and nothing remains.
        return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
    };
    socket.connectToServer(endpointName);
    // A local connection may already be made or refused when connectToServer() returns; only a
    // pending one is worth waiting for.
    if (socket.state() == QLocalSocket::ConnectingState) {
        co_await waitForSignal(&socket, &QLocalSocket::connected, remaining());
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
        throw AppError::plain(QStringLiteral("Window \"%1\" is not reachable: %2")
                                  .arg(endpointName, socket.errorString()));
    }
    socket.write(method.toUtf8() + '\n');
    socket.flush();
    // An answer over 16 bytes comes back as nothing and is reported like silence.
    const std::optional<QByteArray> answer =
        co_await WindowMessageLine::read(socket, 16, remaining());
    socket.abort();
    if (!answer) {
        throw AppError::plain(
            QStringLiteral("Window \"%1\" did not answer \"%2\"").arg(endpointName, method));
    }
    // read() removed the line end that trueAnswer carries, so it is put back to compare.
    if (*answer + '\n' != WindowMessageLine::trueAnswer) {
        throw AppError::plain(
            QStringLiteral("Window \"%1\" refused \"%2\"").arg(endpointName, method));
    }
}

} // namespace glimmora
