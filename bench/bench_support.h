#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// What the benchmarks share: failing out to main, waiting in the event loop, a free port, medians.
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

// CPU seconds used so far by a process ("self" or a pid); Linux only.
inline std::optional<double> cpuSeconds(const QString& pid) {
#ifdef Q_OS_LINUX
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray stat = file.readAll();
    // The command name may hold blanks; the fields after it are fixed.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
#else
    Q_UNUSED(pid);
    return std::nullopt;
#endif
}

// A memory figure of a process in MiB: "VmRSS" resident now, "VmHWM" its peak; Linux only.
inline std::optional<double> processMemoryMiB(const QString& pid, const char* field) {
#ifdef Q_OS_LINUX
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
#else
    Q_UNUSED(pid);
    Q_UNUSED(field);
#endif
    return std::nullopt;
}

// Median of several runs, in milliseconds.
template <typename Work> double medianMs(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs a benchmark's body on the offscreen platform unless another is set, printing a failure
// under the benchmark's name.
inline int runOffscreen(const char* name, int (*run)(int, char**), int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    try {
        return run(argc, argv);
    } catch (const BenchFailure& failure) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(failure.message));
        return 1;
    }
}

} // namespace glimmora::bench
