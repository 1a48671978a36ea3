/*
 * Runs a host process for a test: pick a port, start the host on it, and later ask it to stop.
 */
#include "support/host_process.h"

#include <QProcess>
#include <QTcpServer>
#include <QTest>

namespace glimmora::test {

quint16 freePort() {
    QTcpServer probe;
    // Port 0 lets the system choose; `probe` gives the port up on return.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool startHost(QProcess& host, const QString& program, const QString& eventFolder, quint16 port,
               QUrl* link) {
    host.start(program, {eventFolder, QStringLiteral("--port"), QString::number(port)});
    if (!host.waitForStarted(10000) ||
        !QTest::qWaitFor([&] { return host.canReadLine(); }, 20000)) {
        return false;
    }
    *link = QUrl(QString::fromUtf8(host.readLine()).trimmed());
    return true;
}

void stopHost(QProcess& host) {
    // Only sends the request; the caller waits for the end.
    host.write("stop\n");
}

} // namespace glimmora::test
