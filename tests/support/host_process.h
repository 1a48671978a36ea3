#pragma once

#include <QString>
#include <QUrl>

class QProcess;

namespace glimmora::test {

// A loopback port that was free a moment ago.
quint16 freePort();

// Starts glimmora-host (`program`) in `host` serving the event folder on `port`, and reads the
// join link it prints first. False when it did not start or print its link in time.
bool startHost(QProcess& host, const QString& program, const QString& eventFolder, quint16 port,
               QUrl* link);

// Asks a host started by startHost to stop its server and end, the way the operator's Ctrl+C
// does: the line "stop" on its input (Windows has no SIGTERM, and QProcess::terminate() only
// closes windows, which a console program has none of).
void stopHost(QProcess& host);

} // namespace glimmora::test
