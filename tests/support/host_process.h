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

} // namespace glimmora::test
