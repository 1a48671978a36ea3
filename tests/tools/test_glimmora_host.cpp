/*
 * Runs the host program as a child process and checks it from outside, through its exit code, its
 * output, the event folder and the requests it answers. Where an event is needed, a test makes one
 * in a temporary folder first and then starts the host on that folder with a free port. Join
 * requests go to loopback with the query of the printed link, and the device id in the answer is
 * what opens the device socket. The error stream is read after the process has ended, so the
 * request log is complete by then.
 */
#include "base/app_paths.h"
#include "event/event_files.h"
#include "support/host_process.h"
#include "support/server_test_client.h"
#include "support/test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace glimmora;

class TestGlimmoraHost : public QObject {
    Q_OBJECT

private slots:
    // Stopped the way the operator's Ctrl+C does: devices are told and the host ends cleanly.
    // SIGTERM exists only off Windows; the line "stop" on its input works everywhere.
    void servesTheEventAndStopsWhenAsked_data() {
        QTest::addColumn<bool>("sigterm");
        QTest::newRow("stop line") << false;
#ifndef Q_OS_WIN
        QTest::newRow("SIGTERM") << true;
#endif
    }

    void servesTheEventAndStopsWhenAsked() {
        QFETCH(bool, sigterm);
        QTemporaryDir dir;
        // Set before the host starts, because a child process inherits the environment as it is at
        // that moment.
        qputenv("APPDATA", dir.filePath("appdata").toUtf8());
        const EventModel event = EventFiles::createEvent(
            {.eventDate = DateTime::nowLocal(), .eventName = "Gala", .saveLocation = dir.path()});

        const quint16 port = test::freePort();
        QProcess host;
        QUrl link;
        QVERIFY(test::startHost(host, QStringLiteral(GLIMMORA_HOST_PATH), event.eventFolderPath(),
                                port, &link));
        // The link names the LAN address; only its query is used, against loopback.
        QCOMPARE(link.path(), QStringLiteral("/join"));
        // The link must carry the port the host was given, since the client below connects to that
        // number.
        QCOMPARE(link.port(), int(port));
        const QUrlQuery query(link);
        QCOMPARE(query.queryItemValue("eventId"), event.eventId());

        test::ServerTestClient client(port);
        const test::HttpResult join = client.get("/join?" + link.query());
        QCOMPARE(join.status, 200);
        // The join answer supplies the device id, so the join has to come before the device
        // socket.
        const QString deviceId = QString::fromStdString(
            Json::parse(join.body.toStdString())["deviceId"].get<std::string>());
        test::TestDeviceSocket device(port, query.queryItemValue("token"), deviceId);
        QVERIFY(device.waitConnected());

        if (sigterm) {
            // On Unix, QProcess::terminate sends SIGTERM, which a process can handle and then end
            // in its own time.
            host.terminate();
        } else {
            test::stopHost(host);
        }
        // The close reason and the last message are final only once the socket has closed, so this
        // wait comes first.
        QVERIFY(device.waitClosed());
        QCOMPARE(device.socket.closeReason(), QStringLiteral("SERVER_STOPPED"));
        QVERIFY(device.messages.last().contains("\"status\":\"server_stopped\""));
        // Waiting with qWaitFor keeps the event loop running, so the process state and the device
        // socket both go on being updated.
        QVERIFY(QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, 10000));
        // An exit code means something only after a normal exit, so a crash is ruled out before
        // the code is compared.
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        QVERIFY(host.readAllStandardError().contains("GET /join 200"));
    }

    // A crash can leave photos out of the guest CSV; a restart brings it up to date before any
    // device uploads.
    void bringsTheGuestCsvUpToDateAtStart() {
        QTemporaryDir dir;
        qputenv("APPDATA", dir.filePath("appdata").toUtf8());
        const EventModel event = EventFiles::createEvent(
            {.eventDate = DateTime::nowLocal(), .eventName = "Gala", .saveLocation = dir.path()});
        const QString photos = joinPath(event.eventFolderPath(), "Photos");
        // The fixture is a photo with its metadata but no CSV row. The CSV below holds just the
        // header, so a row for Ann can come from nowhere but the host's start.
        test::writeFile(joinPath(photos, "photo_left.json"),
                        R"({"eventId":"1","submissionId":"left","photoFileName":"photo_left.jpg",)"
                        R"("guestName":"Ann","guestMessage":"Hi","deviceId":null,)"
                        R"("uploadedAt":"2026-03-07T10:00:00.000Z"})");
        test::writeFile(joinPath(photos, "photo_left.jpg"), "jpeg");
        const QString csv = joinPath(event.eventFolderPath(), "guest_data.csv");
        test::writeFile(csv, "S.No,photo,name,message,date,time\n");

        QProcess host;
        host.start(
            QStringLiteral(GLIMMORA_HOST_PATH),
            {event.eventFolderPath(), QStringLiteral("--port"), QString::number(test::freePort())});
        QVERIFY(host.waitForStarted(10000));
        // The first line on standard output serves as the sign that the host is up. It is waited
        // for but not read.
        QVERIFY(QTest::qWaitFor([&] { return host.canReadLine(); }, 20000));
        // The serial number before this piece and the date and time after it are left open; photo,
        // name and message must stand side by side in the column order of the header.
        QVERIFY(QTest::qWaitFor(
            [&] { return test::readFile(csv).contains(",photo_left.jpg,Ann,Hi,"); }, 10000));
        host.kill();
        host.waitForFinished(10000);
    }

    // The request log is one line per request, whatever a client sends: no Qt warnings it can
    // call up at will, no control characters, no endless paths.
    void theRequestLogStaysClean() {
        QTemporaryDir dir;
        qputenv("APPDATA", dir.filePath("appdata").toUtf8());
        const EventModel event = EventFiles::createEvent(
            {.eventDate = DateTime::nowLocal(), .eventName = "Gala", .saveLocation = dir.path()});
        const quint16 port = test::freePort();
        QProcess host;
        // The host draws keepsakes as a GUI application, which warns when a desktop's runtime
        // folder is missing; only the requests' lines are looked at here.
        QTemporaryDir runtime;
        // systemEnvironment is read after qputenv, so the copy handed to the host holds the
        // temporary APPDATA too.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(GLIMMORA_HOST_PATH),
                   {event.eventFolderPath(), QStringLiteral("--port"), QString::number(port)});
        QVERIFY(host.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return host.canReadLine(); }, 20000));

        test::ServerTestClient client(port);
        for (int i = 0; i < 3; ++i) {
            // Refused upgrades: a wrong token.
            const QByteArray answer =
                client.raw("GET /device?token=wrong&deviceId=d HTTP/1.1\r\nHost: a\r\nUpgrade: "
                           "websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                           "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
                           2000);
            // Status 101 would mean the upgrade was accepted. How the refusal is worded is left
            // open.
            QVERIFY2(!answer.startsWith("HTTP/1.1 101"), answer.constData());
        }
        // Decoded, %0d%0a is a line break, %20 a space and %1b the escape character. Written to
        // the log as they are, they would start a second line reading "GET /forged".
        client.raw("GET /x%0d%0aGET%20/forged%1b[31m HTTP/1.1\r\nHost: a\r\nConnection: "
                   "close\r\n\r\n");
        // A path of 5001 characters, far beyond the 300 bytes allowed for a log line below.
        client.raw("GET /" + QByteArray(5000, 'a') +
                   " HTTP/1.1\r\nHost: a\r\nConnection: "
                   "close\r\n\r\n");
        // An ordinary request still has to be answered after the odd ones.
        QCOMPARE(client.get("/health").status, 200);
        host.kill();
        host.waitForFinished(10000);
        const QList<QByteArray> lines = host.readAllStandardError().trimmed().split('\n');
        QByteArrayList unexpected;
        // Each line is copied, so cutting its CR leaves the list itself unchanged for the last
        // check. Offending lines are collected rather than failing at the first, so the message
        // shows them all.
        for (QByteArray line : lines) {
            // Windows ends lines with CR LF; a CR inside a line would be a forged one.
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            const bool request = line.startsWith("GET ") || line.startsWith("Refused connection:");
            if (!request || line.size() > 300 || line.contains('\x1b') || line.contains('\r') ||
                line.startsWith("GET /forged")) {
                unexpected.append(line);
            }
        }
        QVERIFY2(unexpected.isEmpty(), unexpected.join('\n').constData());
        // The escaped line must be there as well, or a log that dropped the request would pass.
        // The time at its end varies, so a line that matches up to the status 404 is enough.
        QVERIFY(lines.contains("GET /x\\x0d\\x0aGET /forged\\x1b[31m 404 0ms") ||
                std::any_of(lines.begin(), lines.end(), [](const QByteArray& line) {
                    return line.startsWith("GET /x\\x0d\\x0aGET /forged\\x1b[31m 404 ");
                }));
    }

    void refusesAFolderWithoutAnEvent() {
        QTemporaryDir dir;
        QProcess host;
        host.start(QStringLiteral(GLIMMORA_HOST_PATH),
                   {dir.path(), QStringLiteral("--port"), QString::number(test::freePort())});
        // Nothing stops the host here: it has to end by itself, with exit code 1 and a message.
        QVERIFY(QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(host.exitCode(), 1);
        QVERIFY(host.readAllStandardError().contains("Unable to load event data."));
    }
};

// The guiless main supplies a QCoreApplication, which gives the sockets and processes their event
// loop without a display.
QTEST_GUILESS_MAIN(TestGlimmoraHost)
#include "test_glimmora_host.moc"
