#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QLocalSocket;

namespace glimmora {

// The wire form of a window message: one UTF-8 line each way, the method there and "true" back.
class WindowMessageLine {
public:
    static inline const QByteArray trueAnswer = QByteArrayLiteral("true\n");

    // The next line without its line end, or nothing when it is longer than the bound, the peer
    // went away or the time ran out.
    static QCoro::Task<std::optional<QByteArray>> read(QLocalSocket& socket, qsizetype maxBytes,
                                                       std::chrono::milliseconds timeout);
};

} // namespace glimmora
