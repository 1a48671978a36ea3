#include "base/app_paths.h"
#include "event/event_files.h"
#include "server/local_event_server.h"
#include "support/server_test_client.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using namespace glimmora;
using test::ServerTestClient;
using test::TestDeviceSocket;

namespace {

// Short limits, so the time-outs show within a test.
HttpLimits testLimits() {
    HttpLimits limits;
    // The head limit is the shorter one; a test that has to outlast both of these waits more than
    // 1500 ms.
    limits.headTimeoutMs = 1000;
    limits.idleTimeoutMs = 1500;
    // The trickling test sends about 10 bytes a second, a hundredth of this.
    limits.minBodyBytesPerSecond = 1000;
    // This is 204800 bytes. The refused devices declare 153600, which is below it, and the chunked
    // upload sends 307200, which is above it.
    limits.maxUploadBodyBytes = 200 * 1024;
    // Leaves room for the 1000 idle connections of one test plus its device socket and ordinary
    // requests.
    limits.maxConnections = 1100;
    // Every test client shares 127.0.0.1; the one test of the per-address cap lowers it.
    limits.maxConnectionsPerAddress = 1100;
    return limits;
}

QByteArray statusLine(const QByteArray& answer) {
    return answer.left(answer.indexOf("\r\n"));
}

// Expects an answer with a complete head; the 4 steps over the two line breaks that end it.
QByteArray bodyOf(const QByteArray& answer) {
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

// The extra header must bring its own line break, because the one added last is the blank line
// that ends the head. Bodies sent after it have to use x as their boundary.
QByteArray uploadHead(const QString& query, const QByteArray& extraHeader) {
    return "POST /upload?" + query.toUtf8() +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=x\r\n" +
           extraHeader + "\r\n";
}

} // namespace

class TestHttpConnectionGuard : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalEventServer> m_server;
    // Bound to the port of one server, so it has to be made anew whenever the server is.
    std::unique_ptr<ServerTestClient> m_client;

    // Port 0 lets the system pick a free port, so test runs do not collide. The number is known
    // once start has finished, which is why the client is made last.
    void startServer(HttpLimits limits = testLimits()) {
        m_server = std::make_unique<LocalEventServer>(0, limits);
        m_server->configureEvent({.eventId = "E1",
                                  .eventName = "Gala",
                                  .clientName = "Acme",
                                  .eventFolderPath = "/events/Gala",
                                  .isActive = true});
        test::wait(m_server->start());
        m_client = std::make_unique<ServerTestClient>(m_server->port());
    }

    QString joinQuery() const {
        return QStringLiteral("/join?eventId=E1&generation=%1&token=%2&v=1")
            .arg(m_server->session().generation())
            .arg(*m_server->session().token());
    }

    QString joinedDeviceId() {
        const QByteArray join = m_client->get(joinQuery()).body;
        // The server chooses the device id and gives it in the join answer; uploads and device
        // sockets must name that id.
        return QString::fromStdString(
            Json::parse(join.toStdString())["deviceId"].get<std::string>());
    }

    // The server still serves a well-behaved device.
    void verifyStillServing() {
        // The health answer shows that the server still responds at all, the join that its event
        // session still works.
        QCOMPARE(m_client->get("/health").body, QByteArray("QUORVEL_EVENT_SERVER_OK"));
        QCOMPARE(m_client->get(joinQuery()).status, 200);
    }

private slots:
    void initTestCase() {
#ifndef Q_OS_WIN
        // Both ends of every test connection live in this process.
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            // Raises the soft limit to the hard one, which needs no special rights. A thousand
            // connections with both ends here take 2000 descriptors, more than the soft limit of
            // 1024 that is common on Linux.
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
#endif
    }

    void init() {
        startServer();
    }
    // Runs after each test, and is also called by tests that swap the server. It leaves no server
    // behind, so such a test has to start another before it ends: the call that follows the test
    // would otherwise use a null pointer.
    void cleanup() {
        test::wait(m_server->stop());
        m_server.reset();
    }

    void malformedRequestsGet400AndAreClosed_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n");
        QTest::newRow("no version") << QByteArray("GET /health\r\n\r\n");
        QTest::newRow("relative target") << QByteArray("GET health HTTP/1.1\r\n\r\n");
        QTest::newRow("unknown version") << QByteArray("GET /health HTTP/2.0\r\n\r\n");
        QTest::newRow("header without colon") << QByteArray("GET /health HTTP/1.1\r\nHost\r\n\r\n");
        QTest::newRow("bad length")
            << QByteArray("POST /join HTTP/1.1\r\nContent-Length: x\r\n\r\n");
        QTest::newRow("negative length")
            << QByteArray("POST /join HTTP/1.1\r\nContent-Length: -5\r\n\r\n");
        // The two lengths disagree, so there is no telling where the body ends and the next
        // request begins.
        QTest::newRow("two lengths")
            << QByteArray("POST /join HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n");
        // Two ways of marking the end of the body contradict each other here, and the request is
        // refused instead of one being preferred.
        QTest::newRow("length and chunked")
            << QByteArray("POST /join HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: "
                          "chunked\r\n\r\n");
        // The head is in order this time; the fault comes to light when the body is read, since
        // chunk sizes are hexadecimal and zz is not.
        QTest::newRow("bad chunk size")
            << QByteArray("POST /join HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
        // The length is given because the data holds zero bytes, at which a plain C string would
        // end. The eleven bytes and two line breaks make 15.
        QTest::newRow("binary") << QByteArray(
            "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15);
    }
    void malformedRequestsGet400AndAreClosed() {
        QFETCH(QByteArray, request);
        const QByteArray answer = m_client->raw(request);
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 400 Bad Request"));
        QVERIFY(answer.contains("Connection: close"));
        verifyStillServing();
    }

    void oversizedHeadsGet431() {
        // A single header of 65536 bytes. The test limits set no size for heads, so the default of
        // HttpLimits is what applies.
        const QByteArray answer = m_client->raw(
            "GET /health HTTP/1.1\r\nX-Filler: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n");
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 431 Request Header Fields Too Large"));
        verifyStillServing();
    }

    void hugeUploadsAreAnsweredBeforeTheBody_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("device not connected")
            << false << QByteArray("HTTP/1.1 403 Forbidden")
            << QByteArray(R"({"status":"denied","message":"Device connection is not active"})");
        QTest::newRow("device connected") << true << QByteArray("HTTP/1.1 413 Payload Too Large")
                                          << QByteArray("Photo is too large");
    }
    void hugeUploadsAreAnsweredBeforeTheBody() {
        QFETCH(bool, connected);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        const QString deviceId = joinedDeviceId();
        std::unique_ptr<TestDeviceSocket> device;
        if (connected) {
            device = std::make_unique<TestDeviceSocket>(m_server->port(),
                                                        *m_server->session().token(), deviceId);
            QVERIFY(device->waitConnected());
        }
        const QString query =
            QStringLiteral("token=%1&deviceId=%2").arg(*m_server->session().token(), deviceId);
        // Two gigabytes declared, none sent: the answer must not wait for them.
        const QByteArray answer =
            m_client->raw(uploadHead(query, "Content-Length: 2147483648\r\n") + "--x", 5000);
        QCOMPARE(statusLine(answer), status);
        QCOMPARE(bodyOf(answer), body);
        verifyStillServing();
    }

    // A device that may not upload hears so while it is still sending, reads the whole answer
    // although it goes on sending, and the connection closes soon after.
    void uploadsFromDevicesThatMayNotUploadAreRefusedWhileTheySend_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<bool>("connected");
        QTest::newRow("stranger") << "wrong" << false << false;
        QTest::newRow("no token") << "" << true << true;
        QTest::newRow("joined without a socket") << "current" << true << false;
        QTest::newRow("device that never joined") << "current" << false << false;
    }
    void uploadsFromDevicesThatMayNotUploadAreRefusedWhileTheySend() {
        QFETCH(QString, token);
        QFETCH(bool, joined);
        QFETCH(bool, connected);
        const QString deviceId = joined ? joinedDeviceId() : QStringLiteral("ghost");
        std::unique_ptr<TestDeviceSocket> device;
        if (connected) {
            device = std::make_unique<TestDeviceSocket>(m_server->port(),
                                                        *m_server->session().token(), deviceId);
            QVERIFY(device->waitConnected());
        }
        if (token == u"current") {
            token = *m_server->session().token();
        }
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
        QVERIFY(socket.waitForConnected(5000));
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        // Within the body limit, so only the device decides.
        const qint64 declared = 150 * 1024;
        socket.write(uploadHead(QStringLiteral("token=%1&deviceId=%2").arg(token, deviceId),
                                "Content-Length: " + QByteArray::number(declared) + "\r\n") +
                     QByteArray(1000, 'p'));
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("\r\n\r\n{"), 10000);
        // The body keeps coming after the answer; the answer stays whole.
        for (int i = 0; i < 10 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            socket.write(QByteArray(10 * 1024, 'p'));
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 403 Forbidden"));
        QVERIFY(answer.contains("Connection: close"));
        QCOMPARE(bodyOf(answer),
                 QByteArray(R"({"status":"denied","message":"Device connection is not active"})"));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->openConnectionCount() <= (connected ? 1 : 0), 10000);
        verifyStillServing();
    }

    void streamedBodiesAreCutAtTheLimit() {
        const QString deviceId = joinedDeviceId();
        TestDeviceSocket device(m_server->port(), *m_server->session().token(), deviceId);
        QVERIFY(device.waitConnected());
        const QString query =
            QStringLiteral("token=%1&deviceId=%2").arg(*m_server->session().token(), deviceId);
        QByteArray chunked = uploadHead(query, "Transfer-Encoding: chunked\r\n");
        for (int i = 0; i < 30; ++i) {
            chunked +=
                QByteArray::number(10 * 1024, 16) + "\r\n" + QByteArray(10 * 1024, 'p') + "\r\n";
        }
        const QByteArray answer = m_client->raw(chunked);
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 413 Payload Too Large"));
        verifyStillServing();
    }

    void largeBodiesElsewhereGet413() {
        // A body meant for another path than the upload is measured as well, and by the declared
        // length alone: not one byte of it is sent.
        const QByteArray answer =
            m_client->raw("POST /join HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 413 Payload Too Large"));
    }

    void slowClientsAreClosed_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("trickle");
        // The head never gets its blank line, so this row runs into the limit for heads, while the
        // next has a complete head and is too slow with its body.
        QTest::newRow("trickled head")
            << QByteArray("GET /health HTTP/1.1\r\nX-Slow: ") << QByteArray(100, 'a');
        QTest::newRow("trickled body")
            << QByteArray("POST /join HTTP/1.1\r\nContent-Length: 100\r\n\r\n")
            << QByteArray(100, 'b');
    }
    void slowClientsAreClosed() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, trickle);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
        QVERIFY(socket.waitForConnected(5000));
        // The first part goes out at once and in full; what follows is what makes the client slow.
        socket.write(head);
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        QElapsedTimer clock;
        clock.start();
        // One byte every 100 ms, far below the rate a real device sends.
        for (qsizetype i = 0;
             i < trickle.size() && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            socket.write(trickle.mid(i, 1));
            // Waiting here also runs the event loop, in which the server reads the byte and its
            // timers fire.
            QTest::qWait(100);
        }
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                                10000));
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 408 Request Timeout"));
        // Sending all 100 bytes takes at least 10 seconds, so less than 8 shows that the server
        // cut the client off and the request did not simply finish.
        QVERIFY(clock.elapsed() < 8000);
        verifyStillServing();
    }

    void idleConnectionsAreClosedWhileDevicesAreServed() {
        const QString deviceId = joinedDeviceId();
        TestDeviceSocket device(m_server->port(), *m_server->session().token(), deviceId);
        QVERIFY(device.waitConnected());

        std::vector<std::unique_ptr<QTcpSocket>> idle;
        int connected = 0;
        for (int i = 0; i < 1000; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QObject::connect(socket.get(), &QTcpSocket::connected, [&] { ++connected; });
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
            idle.push_back(std::move(socket));
        }
        QVERIFY(QTest::qWaitFor([&] { return connected == 1000; }, 20000));
        // Meanwhile a device keeps joining and hears about the session.
        verifyStillServing();
        m_server->resumeEventSession();
        QVERIFY(QTest::qWaitFor([&] { return device.messages.size() == 2; }, 10000));

        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(idle.begin(), idle.end(), [](const auto& socket) {
                    return socket->state() == QAbstractSocket::UnconnectedState;
                });
            },
            30000));
        // Only the device socket remains open; the idle connections' resources are gone.
        QVERIFY(QTest::qWaitFor([&] { return m_server->openConnectionCount() <= 1; }, 10000));
        QCOMPARE(device.socket.state(), QAbstractSocket::ConnectedState);
    }

    void connectionsBeyondTheCapAreTurnedAway() {
        // The server started by init has the common limits, so it is replaced before the cap can
        // be tried.
        cleanup();
        HttpLimits limits = testLimits();
        limits.maxConnections = 20;
        startServer(limits);
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 20; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
            QVERIFY(socket->waitForConnected(5000));
            held.push_back(std::move(socket));
        }
        // A client can count as connected before the server has accepted it. The next request
        // would come too early if the test did not wait for the server's own count.
        QVERIFY(QTest::qWaitFor([&] { return m_server->openConnectionCount() == 20; }, 10000));
        // The twenty-first connection gets a proper answer instead of being dropped without a
        // word.
        QCOMPARE(statusLine(m_client->raw("GET /health HTTP/1.1\r\n\r\n")),
                 QByteArray("HTTP/1.1 503 Service Unavailable"));
        // Destroying the sockets closes them, which must free their places for the check that
        // follows.
        held.clear();
        QVERIFY(QTest::qWaitFor([&] { return m_server->openConnectionCount() == 0; }, 10000));
        verifyStillServing();
    }

    // Phones behind one venue address each hold a device socket and open requests besides:
    // the sockets do not use up the requests' room, and each kind has its own cap.
    void deviceSocketsAndRequestsAreCappedApart() {
        cleanup();
        HttpLimits limits = testLimits();
        limits.maxConnectionsPerAddress = 4;
        limits.maxDeviceSocketsPerAddress = 3;
        startServer(limits);
        std::vector<std::unique_ptr<TestDeviceSocket>> devices;
        for (int i = 0; i < 3; ++i) {
            const QString deviceId = joinedDeviceId();
            devices.push_back(std::make_unique<TestDeviceSocket>(
                m_server->port(), *m_server->session().token(), deviceId));
            QVERIFY(devices.back()->waitConnected());
        }
        verifyStillServing();
        // One device socket too many from this address.
        TestDeviceSocket extra(m_server->port(), *m_server->session().token(), joinedDeviceId());
        QVERIFY(extra.waitClosed());
        QVERIFY(extra.messages.isEmpty());

        // The address's request connections fill up on their own.
        m_client = std::make_unique<ServerTestClient>(m_server->port());
        QTRY_VERIFY_WITH_TIMEOUT(m_server->openConnectionCount() == 3, 10000);
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 4; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
            QVERIFY(socket->waitForConnected(5000));
            socket->write("GET /health HTTP/1.1\r\nHost: ");
            held.push_back(std::move(socket));
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_server->openConnectionCount() == 7, 10000);
        QCOMPARE(statusLine(m_client->raw("GET /health HTTP/1.1\r\n\r\n")),
                 QByteArray("HTTP/1.1 503 Service Unavailable"));
        for (const auto& device : devices) {
            QCOMPARE(device->socket.state(), QAbstractSocket::ConnectedState);
        }
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->openConnectionCount() == 3, 10000);
        verifyStillServing();
        devices.clear();
        cleanup();
        startServer();
    }

    void oneAddressCannotTakeEveryConnection() {
        cleanup();
        QTemporaryDir appData;
        QTemporaryDir events;
        qputenv("APPDATA", appData.path().toUtf8());
        const EventModel event = EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                                          .eventName = "Gala",
                                                          .saveLocation = events.path()});
        HttpLimits limits = testLimits();
        limits.maxConnections = 20;
        limits.maxConnectionsPerAddress = 8;
        m_server = std::make_unique<LocalEventServer>(0, limits);
        m_server->configureEvent({.eventId = event.eventId(),
                                  .eventName = "Gala",
                                  .clientName = "Acme",
                                  .eventFolderPath = event.eventFolderPath(),
                                  .isActive = true});
        test::wait(m_server->start());
        m_client = std::make_unique<ServerTestClient>(m_server->port());

        // One client on another address holds more connections than the whole cap, each with
        // a request head it never finishes.
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 25; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QVERIFY(socket->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
            // The server shares this thread: it accepts while the test waits here.
            QVERIFY(QTest::qWaitFor(
                [&] { return socket->state() == QAbstractSocket::ConnectedState; }, 5000));
            socket->write("GET /health HTTP/1.1\r\nHost: ");
            held.push_back(std::move(socket));
        }
        QVERIFY(QTest::qWaitFor([&] { return m_server->openConnectionCount() == 8; }, 10000));
        const auto turnedAway = [&] {
            return std::count_if(held.begin(), held.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState ||
                       socket->bytesAvailable() > 0;
            });
        };
        QVERIFY(QTest::qWaitFor([&] { return turnedAway() == 17; }, 10000));

        // A guest's phone joins, opens its device socket and uploads all the same.
        const QString deviceId = QString::fromStdString(
            Json::parse(m_client
                            ->get(QStringLiteral("/join?eventId=%1&generation=%2&token=%3&v=1")
                                      .arg(event.eventId())
                                      .arg(m_server->session().generation())
                                      .arg(*m_server->session().token()))
                            .body.toStdString())["deviceId"]
                .get<std::string>());
        TestDeviceSocket device(m_server->port(), *m_server->session().token(), deviceId);
        QVERIFY(device.waitConnected());
        const QByteArray body =
            "--x\r\nContent-Disposition: form-data; name=\"eventId\"\r\n\r\n" +
            event.eventId().toUtf8() +
            "\r\n--x\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nAnn\r\n"
            "--x\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nHi\r\n"
            "--x\r\nContent-Disposition: form-data; name=\"submissionId\"\r\n\r\ns1\r\n"
            "--x\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n\xff\xd8\xff "
            "jpeg\r\n--x--\r\n";
        const QByteArray answer = m_client->raw(
            uploadHead(
                QStringLiteral("token=%1&deviceId=%2").arg(*m_server->session().token(), deviceId),
                "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n") +
            body);
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(QFile::exists(joinPath(event.eventFolderPath(), "Photos", "photo_s1.jpg")));
        QCOMPARE(device.socket.state(), QAbstractSocket::ConnectedState);
        held.clear();
        device.socket.close();
        cleanup();
        startServer();
    }

    void mangledRequestsNeverDisturbOthers() {
        const QString deviceId = joinedDeviceId();
        TestDeviceSocket device(m_server->port(), *m_server->session().token(), deviceId);
        QVERIFY(device.waitConnected());
        const QString query =
            QStringLiteral("token=%1&deviceId=%2").arg(*m_server->session().token(), deviceId);
        const QList<QByteArray> seeds = {
            "GET /health HTTP/1.1\r\nHost: a\r\n\r\n",
            ("GET " + joinQuery() + " HTTP/1.1\r\n\r\n").toUtf8(),
            uploadHead(query, "Content-Length: 60\r\n") + "--x\r\nContent-Disposition: form-data; "
                                                          "name=\"name\"\r\n\r\nAnn\r\n--x--\r\n",
            "POST /join HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        };
        // Seeded, so a failure can be replayed.
        QRandomGenerator random(20261215);
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < 300; ++i) {
            QByteArray bytes = seeds[random.bounded(int(seeds.size()))];
            for (int edits = random.bounded(1, 6); edits > 0; --edits) {
                const int at = random.bounded(int(bytes.size()));
                switch (random.bounded(3)) {
                case 0:
                    bytes[at] = char(random.bounded(256));
                    break;
                case 1:
                    bytes.insert(at, QByteArray(random.bounded(1, 64), char(random.bounded(256))));
                    break;
                default:
                    bytes.remove(at, random.bounded(1, 16));
                }
            }
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
            QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                             [raw = socket.get(), bytes] { raw->write(bytes); });
            sockets.push_back(std::move(socket));
        }
        QTest::qWait(2500);
        verifyStillServing();
        QCOMPARE(device.socket.state(), QAbstractSocket::ConnectedState);
        sockets.clear();
        QVERIFY(QTest::qWaitFor([&] { return m_server->openConnectionCount() <= 1; }, 15000));
    }

    void pipelinedRequestsAreAllAnswered() {
        // Three requests travel in one piece. The body "hi" is followed directly by the next GET,
        // so the third is understood only if exactly two bytes are taken as the body.
        const QByteArray answer =
            m_client->raw("GET /health HTTP/1.1\r\nHost: a\r\n\r\nPOST /health "
                          "HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET "
                          "/nope HTTP/1.1\r\n\r\n",
                          2500);
        QCOMPARE(answer.count("HTTP/1.1 200 OK"), 2);
        // An unknown path gets its own answer and does not spoil the two before it on the same
        // connection.
        QCOMPARE(answer.count("HTTP/1.1 404 Not Found"), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpConnectionGuard)
#include "test_http_connection_guard.moc"
