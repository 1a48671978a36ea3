#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <functional>

// What the benchmarks share: failing out to main, waiting in the event loop, a free port.
namespace glimmora::bench {

inline const QString loopback = QStringLiteral("127.0.0.1");

// Unwinds to main, so that what the benchmark started (processes, servers, temporary folders)
// is cleaned up.
struct BenchFailure {
    QString message;
};
[[noreturn]] inline void fail(const QString& message) {
    throw BenchFailure{message};
}

// Spins the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress(loopback), 0)) {
        fail(QStringLiteral("no free port: %1").arg(probe.errorString()));
    }
    return probe.serverPort();
}

} // namespace glimmora::bench
