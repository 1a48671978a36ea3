// The update's download and verification of a large installer: `openssl s_server` serves it over
// HTTPS on loopback from a process of its own, the transport streams it to disk and the digest is
// computed off the UI thread. Prints the throughput of both, the UI loop's longest stall and how
// much the process's memory grew, which shows whether the installer was held in memory.
#include "base/background.h"
#include "bench_support.h"
#include "update/app_update_service.h"
#include "update/http_app_update_transport.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace glimmora;
using namespace glimmora::bench;

namespace {

// The longest gap between the ticks of a 5 ms timer: what the operator would feel as a freeze.
class StallMeter : public QObject {
public:
    // restart() returns the milliseconds since the previous tick and begins the next gap in one
    // call. The gap includes the timer's own 5 ms, so a reading near 5 means the loop was not held
    // up.
    StallMeter() {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_clock.restart()); });
    }
    // Clears the previous result, so one meter serves the download and then the hashing.
    void start() {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop() {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// The answer `openssl s_server -HTTP` sends as it stands: a head with the length, then the
// installer's bytes. Gives the installer's digest.
QString writeAnswer(const QString& path, qint64 bytes) {
    // The digest covers the body alone, because the head is consumed by the HTTP client and does
    // not reach the downloaded file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("cannot write %1").arg(path));
    }
    file.write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               QByteArray::number(bytes) + "\r\n\r\n");
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed makes the served bytes the same on each run.
    QRandomGenerator random(7);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        // The last block is cut to what remains: 10 MiB is written as 4, 4 and 2 MiB. Working in
        // blocks keeps this process's memory low before the baseline is taken.
        const qint64 size = std::min<qint64>(block.size(), bytes - written);
        file.write(block.constData(), size);
        digest.addData(QByteArrayView(block.constData(), size));
    }
    return QString::fromLatin1(digest.result().toHex());
}

// Runs a coroutine to its end from ordinary code. waitFor() spins the event loop meanwhile, which
// is what lets the stall meter tick during the work.
template <typename T> T finish(QCoro::Task<T> task) {
    std::optional<T> result;
    QString failure;
    // The exception is caught inside the coroutine and carried out as text, then raised again as a
    // BenchFailure, the type that runOffscreen reports.
    auto run = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    };
    QCoro::waitFor(run());
    if (!result) {
        fail(failure);
    }
    return *result;
}

int run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The first argument is the size in MiB, 300 when absent.
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 300;
    QTemporaryDir served;
    QTemporaryDir downloads;
    const QString expected =
        writeAnswer(served.filePath(QStringLiteral("GLIMMORA-Setup.deb")), mib * 1024 * 1024);

    // The probing socket is closed when this returns, which frees the port for openssl to bind.
    const quint16 port = freeLoopbackPort();
    QProcess server;
    // With -HTTP, s_server sends files relative to its working directory, so the path in the URL
    // below must match the name written into this folder.
    server.setWorkingDirectory(served.path());
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("openssl"),
                 {QStringLiteral("s_server"), QStringLiteral("-quiet"), QStringLiteral("-HTTP"),
                  QStringLiteral("-accept"), QStringLiteral("%1:%2").arg(loopback).arg(port),
                  QStringLiteral("-cert"), QStringLiteral(GLIMMORA_TEST_CERT),
                  QStringLiteral("-key"), QStringLiteral(GLIMMORA_TEST_KEY)});
    if (!server.waitForStarted()) {
        fail(QStringLiteral("openssl s_server did not start"));
    }
    // A started process is not yet a listening one. Connections are tried until one succeeds, for
    // up to 10 s, so that the download does not meet a refused port.
    const bool listening = waitUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(loopback, port);
            return probe.waitForConnected(100);
        },
        10000);
    if (!listening) {
        fail(QStringLiteral("openssl s_server does not listen"));
    }

    // The transport is given the same certificate that the server presents.
    HttpAppUpdateTransport transport({}, QSslCertificate::fromPath(GLIMMORA_TEST_CERT));
    const QString self = QString::number(QCoreApplication::applicationPid());
    const double before = processMemoryMiB(self, "VmRSS").value_or(0);
    StallMeter stalls;

    // The meter runs around each phase separately, so a stall while hashing is not blamed on the
    // download.
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    const QString target = downloads.filePath(QStringLiteral("GLIMMORA-Setup-9.9.9.deb"));
    const QUrl url(QStringLiteral("https://%1:%2/GLIMMORA-Setup.deb").arg(loopback).arg(port));
    finish(transport.downloadInstaller(url, target));
    const double downloadSeconds = clock.elapsed() / 1000.0;
    const qint64 downloadStall = stalls.stop();

    stalls.start();
    clock.restart();
    // The path is captured by value because the work runs on another thread. This thread stays in
    // its event loop, so the meter shows whether hashing disturbs it.
    const QString digest = finish(runInBackground([target] { return sha256OfFile(target); }));
    const double hashSeconds = clock.elapsed() / 1000.0;
    const qint64 hashStall = stalls.stop();
    // Read after both phases, so a whole-file buffer in either the download or the hashing would
    // show up in it.
    const double peak = processMemoryMiB(self, "VmHWM").value_or(0);

    // Checked before any figure is printed: a fast transfer of wrong or missing bytes must not
    // count as a result.
    if (QFileInfo(target).size() != mib * 1024 * 1024 || digest != expected) {
        fail(QStringLiteral("the downloaded installer differs from the served one"));
    }
    // The server does not end by itself. On the failing paths the QProcess destructor kills it
    // while fail() unwinds.
    server.kill();
    server.waitForFinished();

    std::printf("installer: %lld MiB over HTTPS on loopback (openssl s_server, its own process)\n",
                mib);
    std::printf("download: %.2f s, %.0f MiB/s, UI loop's longest stall %lld ms\n", downloadSeconds,
                mib / downloadSeconds, downloadStall);
    std::printf("SHA-256: %.2f s, %.0f MiB/s, UI loop's longest stall %lld ms\n", hashSeconds,
                mib / hashSeconds, hashStall);
    std::printf("memory: %.0f MiB resident before, peak %.0f MiB (the installer is %lld MiB)\n",
                before, peak, mib);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runOffscreen("bench_update", run, argc, argv);
}
