#include "event/event_files.h"
#include "support/host_process.h"
#include "support/server_test_client.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace glimmora;

class TestGlimmoraHost : public QObject {
    Q_OBJECT

private slots:
    void servesTheEventAndStopsOnTerminate() {
#ifdef Q_OS_WIN
        QSKIP("Console control events cannot be sent to a child process here.");
#endif
        QTemporaryDir dir;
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
        QCOMPARE(link.port(), int(port));
        const QUrlQuery query(link);
        QCOMPARE(query.queryItemValue("eventId"), event.eventId());

        test::ServerTestClient client(port);
        const test::HttpResult join = client.get("/join?" + link.query());
        QCOMPARE(join.status, 200);
        const QString deviceId = QString::fromStdString(
            Json::parse(join.body.toStdString())["deviceId"].get<std::string>());
        test::TestDeviceSocket device(port, query.queryItemValue("token"), deviceId);
        QVERIFY(device.waitConnected());

        host.terminate();
        QVERIFY(device.waitClosed());
        QCOMPARE(device.socket.closeReason(), QStringLiteral("SERVER_STOPPED"));
        QVERIFY(device.messages.last().contains("\"status\":\"server_stopped\""));
        QVERIFY(QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        QVERIFY(host.readAllStandardError().contains("GET /join 200"));
    }

    void refusesAFolderWithoutAnEvent() {
        QTemporaryDir dir;
        QProcess host;
        host.start(QStringLiteral(GLIMMORA_HOST_PATH),
                   {dir.path(), QStringLiteral("--port"), QString::number(test::freePort())});
        QVERIFY(QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(host.exitCode(), 1);
        QVERIFY(host.readAllStandardError().contains("Unable to load event data."));
    }
};

QTEST_GUILESS_MAIN(TestGlimmoraHost)
#include "test_glimmora_host.moc"
