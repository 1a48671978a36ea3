#include "ai/ai_digests.h"
#include "base/app_error.h"
#include "server/local_event_server.h"
#include "support/dev_gateway_fixture.h"
#include "support/server_test_client.h"
#include "support/test_support.h"

#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <libdeflate.h>

using namespace glimmora;
using test::HttpResult;
using test::ServerTestClient;
using test::TestDeviceSocket;

namespace {

// A style the gateway knows by registration, so it is published.
EventAiStyle registeredStyle(const QString& id, const QString& name, bool enabled = true) {
    // The prompt and its hash come from one variable so that they agree. With two separate
    // literals, a change to one would leave a registration that no longer fits its prompt.
    const QString prompt = QStringLiteral("Paint it gold");
    return EventAiStyle(EventAiStyle::Fields{.id = id,
                                             .name = name,
                                             .prompt = prompt,
                                             .enabled = enabled,
                                             .gatewayStyleRef = "ref-" + id,
                                             .gatewayPromptHash = aiPromptHash(prompt),
                                             .gatewayRevision = 1});
}

QString joinQuery(const LocalEventServer& server) {
    return QStringLiteral("/join?eventId=%1&generation=%2&token=%3&v=1")
        .arg(*server.eventId())
        .arg(server.session().generation())
        .arg(*server.session().token());
}

QByteArray joinBody(const HttpResult& result) {
    return result.body;
}

// Meant for accepted joins. The refusal bodies below carry no deviceId, and converting the absent
// value to a string throws instead of giving an empty id.
QString deviceIdOf(const HttpResult& join) {
    return QString::fromStdString(
        Json::parse(join.body.toStdString())["deviceId"].get<std::string>());
}

// Takes over the task and waits for it. An AppError comes back as its text and an empty string
// means the task ended without one; other exception types pass through to the caller.
QString errorOf(QCoro::Task<QString> task) {
    try {
        test::wait(std::move(task));
    } catch (const AppError& e) {
        return e.text();
    }
    return QString();
}

// Answers and messages as the companion app receives them, byte for byte.
QByteArray notAllowedBody() {
    return R"({"status":"error","message":"Method not allowed"})";
}
QByteArray uploadDeniedBody() {
    return R"({"status":"denied","message":"Device connection is not active"})";
}
QByteArray deviceDeniedBody() {
    return R"({"status":"denied","message":"Invalid device session"})";
}
QByteArray noStylesFragment() {
    return R"("ai":{"enabled":false,"styles":[]})";
}
// The fixture's values are written into this text: Spring Gala and Acme come from configure(), and
// s1 named Golden has to be the one style offered. A test comparing against it must configure its
// AI settings to match.
QByteArray activeJoinBody(const QString& deviceId) {
    return QByteArray(R"({"status":"active","reason":"ACTIVE","eventId":"E1","eventName":)"
                      R"("Spring Gala","clientName":"Acme","collectPhoneNumber":true,"ai":)"
                      R"({"enabled":true,"styles":[{"id":"s1","name":"Golden"}]},)"
                      R"("deviceId":")") +
           deviceId.toUtf8() + R"(","message":"Event validated. Opening device connection."})";
}
// The leading 403 is not part of the body. reasonOf in joinReasons puts the status before the
// body, so one string comparison checks both.
QString invalidJoinAnswer() {
    return QString::fromLatin1(
        R"(403 {"status":"denied","reason":"INVALID_TOKEN","message":"Invalid or expired event QR code"})");
}
QString inactiveJoinAnswer(const char* reason) {
    return QString::fromLatin1(
               R"(403 {"status":"inactive","reason":"%1","message":"The event session is not active."})")
        .arg(QLatin1String(reason));
}
QString connectedMessage(const QString& deviceId) {
    return QString::fromLatin1(R"({"type":"connected","deviceId":"%1","eventId":"E1"})")
        .arg(deviceId);
}
QString eventStateMessage(const QString& status) {
    return QString::fromLatin1(R"({"type":"event_state","status":"%1","eventId":"E1"})")
        .arg(status);
}

// One answer read off the wire: the status, the headers by lower-case name, the body.
struct WireAnswer {
    // Stays 0 when the reply has no complete header block, so a connection that drops early cannot
    // be mistaken for a real status.
    int status = 0;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// A GET with exactly the headers given (an empty Accept sends none), as a browser or the
// companion app would send it.
WireAnswer wireGet(ServerTestClient& client, const QString& pathAndQuery, const QByteArray& accept,
                   const QByteArray& acceptEncoding = {}) {
    QByteArray request = "GET " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!accept.isEmpty()) {
        request += "Accept: " + accept + "\r\n";
    }
    if (!acceptEncoding.isEmpty()) {
        request += "Accept-Encoding: " + acceptEncoding + "\r\n";
    }
    request += "Connection: close\r\n\r\n";
    const QByteArray wire = client.raw(request);
    WireAnswer answer;
    const qsizetype headEnd = wire.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return answer;
    }
    const QList<QByteArray> lines = wire.left(headEnd).split('\n');
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        answer.headers.insert(lines[i].left(colon).trimmed().toLower(),
                              lines[i].mid(colon + 1).trimmed());
    }
    answer.body = wire.mid(headEnd + 4);
    return answer;
}

// The join answer that the page carries, as the page reads it.
Json embeddedJoin(const QByteArray& page) {
    static const QRegularExpression slot(
        QStringLiteral(R"re(<meta name="glimmora-join" content="([^"]*)">)re"));
    QString text = slot.match(QString::fromUtf8(page)).captured(1);
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return Json::parse(text.toStdString(), nullptr, false);
}

QByteArray gunzip(const QByteArray& packed, qsizetype most) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    QByteArray out(most, Qt::Uninitialized);
    size_t size = 0;
    const libdeflate_result result =
        libdeflate_gzip_decompress(decompressor, packed.constData(), size_t(packed.size()),
                                   out.data(), size_t(out.size()), &size);
    libdeflate_free_decompressor(decompressor);
    return result == LIBDEFLATE_SUCCESS ? out.left(qsizetype(size)) : QByteArray();
}

} // namespace

class TestLocalEventServer : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalEventServer> m_server;
    // Filled by startAndJoin() and null until then; tests that create a local client leave it
    // unset.
    std::unique_ptr<ServerTestClient> m_client;

    void configure(const QString& eventId, bool active, EventAiSettings ai = {}) {
        m_server->configureEvent({.eventId = eventId,
                                  .eventName = QStringLiteral("Spring Gala"),
                                  .clientName = QStringLiteral("Acme"),
                                  .eventFolderPath = QStringLiteral("/events/Gala"),
                                  .collectPhoneNumber = true,
                                  .isActive = active,
                                  .ai = ai});
    }

    // A gateway that is never reached: the join only asks whether one could serve.
    void attachGateway(bool client, bool provider, bool credential) {
        std::optional<AiGatewayCredential> key;
        if (credential) {
            key = AiGatewayCredential{QStringLiteral("pc-test"), QStringLiteral("key")};
        }
        m_server->configureAiGateway(
            client ? std::make_shared<AiGatewayClient>(QUrl(QStringLiteral("https://127.0.0.1:9")))
                   : nullptr,
            provider ? std::make_shared<test::FixedCredentialProvider>(key) : nullptr);
    }

    // Configures a running event, starts the listener and joins one device.
    QString startAndJoin(const QString& clientId = {}) {
        configure(QStringLiteral("E1"), true);
        test::wait(m_server->start());
        m_client = std::make_unique<ServerTestClient>(m_server->port());
        QString query = joinQuery(*m_server);
        if (!clientId.isEmpty()) {
            query += QStringLiteral("&clientId=") + clientId;
        }
        return deviceIdOf(m_client->get(query));
    }

private slots:
    // Runs before each test function and each data row, so generations start from 1 again. Port 0
    // lets the system pick a free port, which is why the tests ask port() for the real one after
    // starting.
    void init() { m_server = std::make_unique<LocalEventServer>(0); }
    // Qt Test calls this after a failed test too. The stop is awaited while the server object
    // still exists, and it also runs for servers that were never started, so stop() has to cope
    // with that state.
    void cleanup() {
        if (m_server) {
            test::wait(m_server->stop());
        }
        m_server.reset();
        m_client.reset();
    }

    // The default port is checked on a server that does not get as far as listening, so the test
    // does not depend on 8080 being free.
    void startRefusesWithoutAnEvent() {
        LocalEventServer fresh;
        QCOMPARE(fresh.port(), 8080);
        QCOMPARE(
            errorOf(fresh.start()),
            QStringLiteral("Bad state: Cannot start the server for a closed or inactive event."));
        QVERIFY(!fresh.isListening());
    }

    void sessionsCountAcrossEvents() {
        configure(QStringLiteral("E1"), true);
        QCOMPARE(m_server->session().generation(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{32}$"))
                    .match(*m_server->session().token())
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[1-9][0-9]{5}$"))
                    .match(m_server->pairingCode())
                    .hasMatch());
        const QString firstToken = *m_server->session().token();
        configure(QStringLiteral("E1"), true);
        QCOMPARE(*m_server->session().token(), firstToken);
        configure(QStringLiteral("E2"), true);
        QCOMPARE(m_server->session().generation(), 2);
        configure(QStringLiteral("E3"), false);
        QVERIFY(!m_server->session().token());
        QCOMPARE(m_server->pairingCode(), QStringLiteral("------"));
        QCOMPARE(m_server->session().sessionState(), QStringLiteral("EVENT_PAUSED"));
    }

    void startTwiceKeepsTheSession() {
        configure(QStringLiteral("E1"), true);
        const QString started = test::wait(m_server->start());
        QCOMPARE(started, QStringLiteral("Server running on port %1").arg(m_server->port()));
        const QString token = *m_server->session().token();
        QCOMPARE(test::wait(m_server->start()), QStringLiteral("Server already running"));
        QCOMPARE(*m_server->session().token(), token);
    }

    void routes_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        const QByteArray notAllowed = notAllowedBody();
        QTest::newRow("health") << QByteArray("GET") << "/health" << 200
                                << QByteArray("QUORVEL_EVENT_SERVER_OK")
                                << QByteArray("text/plain");
        // The health path answers whatever these rows use as the method, while the join, device
        // and upload rows are refused with 405 for a wrong one. Paths are matched exactly, so a
        // trailing slash or a capital letter gives 404.
        QTest::newRow("health post")
            << QByteArray("POST") << "/health" << 200 << QByteArray("QUORVEL_EVENT_SERVER_OK")
            << QByteArray("text/plain");
        QTest::newRow("health slash")
            << QByteArray("GET") << "/health/" << 404 << QByteArray("Endpoint not found")
            << QByteArray("text/plain");
        QTest::newRow("case") << QByteArray("GET") << "/Health" << 404
                              << QByteArray("Endpoint not found") << QByteArray("text/plain");
        QTest::newRow("join post")
            << QByteArray("POST") << "/join" << 405 << notAllowed << QByteArray("application/json");
        QTest::newRow("device put") << QByteArray("PUT") << "/device" << 405 << notAllowed
                                    << QByteArray("application/json");
        QTest::newRow("upload get") << QByteArray("GET") << "/upload" << 405 << notAllowed
                                    << QByteArray("application/json");
        QTest::newRow("unknown") << QByteArray("GET") << "/admin" << 404
                                 << QByteArray("Endpoint not found") << QByteArray("text/plain");
        // Path and method are right here; the 403 comes from a token and a device id that this
        // server did not hand out.
        QTest::newRow("upload without device")
            << QByteArray("POST") << "/upload?token=x&deviceId=y" << 403 << uploadDeniedBody()
            << QByteArray("application/json");
    }
    void routes() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        configure(QStringLiteral("E1"), true);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const HttpResult result = client.request(method, path);
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, body);
        QCOMPARE(result.contentType, contentType);
        // Checked on error rows as well. An answer depends on the session of the moment, so a
        // cached copy could tell a device something that no longer holds.
        QCOMPARE(result.cacheControl, QByteArray("no-store"));
    }

    void joinAnswersTheEvent() {
        EventAiSettings ai(true, {registeredStyle("s1", "Golden"), registeredStyle("s2", " "),
                                  registeredStyle("s3", "Off", false)});
        attachGateway(true, true, true);
        configure(QStringLiteral("E1"), true, ai);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const HttpResult join = client.get(joinQuery(*m_server) + "&clientId=pixel%208/abc");
        QCOMPARE(join.status, 200);
        const QString deviceId = deviceIdOf(join);
        QVERIFY(
            QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{16}$")).match(deviceId).hasMatch());
        QCOMPARE(joinBody(join), activeJoinBody(deviceId));
        // The style with a blank name has a gateway id but is not offered.
        QCOMPARE(m_server->session().gatewayStyleIds().size(), 2);
        QCOMPARE(deviceIdOf(client.get(joinQuery(*m_server) + "&clientId=pixel_8_abc")), deviceId);
        QVERIFY(deviceIdOf(client.get(joinQuery(*m_server))) != deviceId);
    }

    // The companion app keeps its JSON byte for byte; a browser's navigation gets the page.
    void joinAnswerFollowsAccept_data() {
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<bool>("page");
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("any") << QByteArray("*/*") << false;
        QTest::newRow("json") << QByteArray("application/json") << false;
        QTest::newRow("fetch") << QByteArray("application/json, text/plain, */*") << false;
        QTest::newRow("html refused") << QByteArray("text/html;q=0, */*") << false;
        QTest::newRow("chromium navigation")
            << QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,"
                          "image/webp,image/apng,*/*;q=0.8,application/signed-exchange;v=b3;q=0.7")
            << true;
        QTest::newRow("safari navigation")
            << QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8")
            << true;
        QTest::newRow("upper case, weighted") << QByteArray("*/*;q=0.1, Text/HTML ;q=0.5") << true;
    }
    void joinAnswerFollowsAccept() {
        QFETCH(QByteArray, accept);
        QFETCH(bool, page);
        EventAiSettings ai(true, {registeredStyle("s1", "Golden")});
        attachGateway(true, true, true);
        configure(QStringLiteral("E1"), true, ai);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const WireAnswer answer = wireGet(client, joinQuery(*m_server), accept);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.headers.value("cache-control"), QByteArray("no-store"));
        if (!page) {
            QCOMPARE(answer.headers.value("content-type"), QByteArray("application/json"));
            const QString deviceId = QString::fromStdString(
                Json::parse(answer.body.toStdString())["deviceId"].get<std::string>());
            QCOMPARE(answer.body, activeJoinBody(deviceId));
            QVERIFY(!answer.headers.contains("content-security-policy"));
            return;
        }
        QCOMPARE(answer.headers.value("content-type"), QByteArray("text/html; charset=utf-8"));
        QCOMPARE(answer.headers.value("x-content-type-options"), QByteArray("nosniff"));
        QVERIFY(answer.body.startsWith("<!doctype html>"));
        // The page carries the link's join answer, made for a client id it is given to keep,
        // byte for byte the companion app's.
        const Json join = embeddedJoin(answer.body);
        QCOMPARE(join["status"].get<int>(), 200);
        const QString clientId = QString::fromStdString(join["clientId"].get<std::string>());
        QVERIFY(clientId.startsWith(QLatin1String("web-")));
        const QString deviceId =
            QString::fromStdString(join["body"]["deviceId"].get<std::string>());
        QCOMPARE(dumpJson(join["body"]), activeJoinBody(deviceId));
        // That client id then keeps the device id.
        QCOMPARE(deviceIdOf(client.get(joinQuery(*m_server) + "&clientId=" + clientId)), deviceId);
        QCOMPARE(m_server->connectedDeviceCount(), 0);
        const QByteArray policy = answer.headers.value("content-security-policy");
        QVERIFY(policy.startsWith("default-src 'none'; script-src 'sha256-"));
        QVERIFY(policy.contains("; style-src 'sha256-"));
        QVERIFY(policy.contains("connect-src 'self' ws://127.0.0.1;"));
        QVERIFY(!policy.contains("unsafe"));
        // Nothing the guest's browser would fetch from elsewhere.
        QVERIFY(!answer.body.contains("http://"));
        QVERIFY(!answer.body.contains("https://"));
        QVERIFY(answer.body.size() < 100 * 1024);
    }

    // Browsers that take gzip get the page packed (7 to 12 KB instead of 40); others, plain.
    void thePageIsGzippedForBrowsersThatTakeIt_data() {
        QTest::addColumn<QByteArray>("acceptEncoding");
        QTest::addColumn<bool>("gzipped");
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("chromium") << QByteArray("gzip, deflate, br, zstd") << true;
        QTest::newRow("weighted") << QByteArray("br;q=1.0, GZIP;q=0.5") << true;
        QTest::newRow("refused") << QByteArray("gzip;q=0, deflate") << false;
        QTest::newRow("identity") << QByteArray("identity") << false;
    }
    void thePageIsGzippedForBrowsersThatTakeIt() {
        QFETCH(QByteArray, acceptEncoding);
        QFETCH(bool, gzipped);
        configure(QStringLiteral("E1"), true);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const WireAnswer plain = wireGet(client, QStringLiteral("/join"), "text/html");
        QVERIFY(plain.body.startsWith("<!doctype html>"));
        for (const QString& path : {QStringLiteral("/join"), joinQuery(*m_server)}) {
            const WireAnswer page = wireGet(client, path, "text/html", acceptEncoding);
            QCOMPARE(page.status, 200);
            QCOMPARE(page.headers.value("vary"), QByteArray("Accept-Encoding"));
            QCOMPARE(page.headers.value("content-length").toLongLong(), page.body.size());
            if (!gzipped) {
                QVERIFY(!page.headers.contains("content-encoding"));
                QVERIFY(page.body.startsWith("<!doctype html>"));
                continue;
            }
            QCOMPARE(page.headers.value("content-encoding"), QByteArray("gzip"));
            QVERIFY(page.body.size() < plain.body.size() / 2);
            const QByteArray unpacked = gunzip(page.body, 4 * plain.body.size());
            if (path == u"/join") {
                QCOMPARE(unpacked, plain.body);
            } else {
                QCOMPARE(embeddedJoin(unpacked)["status"].get<int>(), 200);
            }
        }
    }

    // Every link a guest may hold opens the page, which says why it cannot send.
    void refusedLinksStillOpenThePage_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("wrong token") << QStringLiteral("eventId=E1&generation=1&token=nope&v=1");
        QTest::newRow("no query") << QString();
        QTest::newRow("old generation") << QStringLiteral("eventId=E1&generation=0&token=x&v=1");
    }
    void refusedLinksStillOpenThePage() {
        QFETCH(QString, query);
        configure(QStringLiteral("E1"), true);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const QString path = QStringLiteral("/join?") + query;
        const WireAnswer page = wireGet(client, path, "text/html");
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.startsWith("<!doctype html>"));
        // The two formats differ in status for the same link: the page loads with 200 so that it
        // can explain the refusal, while the JSON answer carries the 403.
        QCOMPARE(wireGet(client, path, "application/json").status, 403);
    }

    // AI is switched on for the event, yet the answer says enabled is false. Style x has an id and
    // a name but none of the gateway fields that registeredStyle sets, so the list stays empty and
    // the flag follows it.
    void joinWithAiOnButNothingPublished() {
        configure(
            QStringLiteral("E1"), true,
            EventAiSettings(true, {EventAiStyle(EventAiStyle::Fields{.id = "x", .name = "X"})}));
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        QVERIFY(client.get(joinQuery(*m_server)).body.contains(noStylesFragment()));
    }

    // A style that no gateway can make would only fail on the guest's phone.
    void stylesAreOfferedOnlyWhileAGatewayCanMakeThem_data() {
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("provider");
        QTest::addColumn<bool>("credential");
        QTest::newRow("no gateway") << false << false << false;
        QTest::newRow("no credential provider") << true << false << false;
        QTest::newRow("no credential") << true << true << false;
        QTest::newRow("gateway and credential") << true << true << true;
    }
    void stylesAreOfferedOnlyWhileAGatewayCanMakeThem() {
        QFETCH(bool, client);
        QFETCH(bool, provider);
        QFETCH(bool, credential);
        attachGateway(client, provider, credential);
        configure(QStringLiteral("E1"), true,
                  EventAiSettings(true, {registeredStyle("s1", "Golden")}));
        test::wait(m_server->start());
        ServerTestClient devices(m_server->port());
        const bool offered = client && provider && credential;
        const QByteArray body = devices.get(joinQuery(*m_server)).body;
        QCOMPARE(body.contains(noStylesFragment()), !offered);
        QCOMPARE(body.contains(R"({"id":"s1","name":"Golden"})"), offered);
        // A key stored later counts once the gateway is attached again.
        attachGateway(true, true, true);
        QVERIFY(test::wait(m_server->checkAiGateway()));
        QVERIFY(devices.get(joinQuery(*m_server)).body.contains(R"("name":"Golden")"));
    }

    void joinReasons() {
        configure(QStringLiteral("E1"), true);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const QString token = *m_server->session().token();
        const auto reasonOf = [&](const QString& query) {
            const HttpResult result = client.get(QStringLiteral("/join?") + query);
            return QStringLiteral("%1 %2").arg(result.status).arg(QString::fromUtf8(result.body));
        };
        const QString invalid = invalidJoinAnswer();
        const auto inactive = inactiveJoinAnswer;
        QCOMPARE(reasonOf("eventId=E1&generation=1&token=" + token + "&v=2"), invalid);
        QCOMPARE(reasonOf("eventId=E1&generation=1&v=1"), invalid);
        QCOMPARE(reasonOf("eventId=E1&generation=1&token=nope&v=1"), invalid);
        QCOMPARE(reasonOf("eventId=E1&token=" + token + "&v=1"), invalid);
        QVERIFY(reasonOf("token=" + token).startsWith("200 "));
        QCOMPARE(reasonOf("eventId=E1&generation=0&token=" + token + "&v=1"),
                 inactive("SESSION_SUPERSEDED"));
        QCOMPARE(reasonOf("eventId=E9&generation=1&token=" + token + "&v=1"),
                 inactive("SESSION_SUPERSEDED"));

        const QString pausedLink = "eventId=E1&generation=1&token=" + token + "&v=1";
        m_server->holdEvent();
        QCOMPARE(reasonOf(pausedLink), inactive("EVENT_PAUSED"));
        QCOMPARE(reasonOf("token=" + token), inactive("EVENT_PAUSED"));
        QCOMPARE(
            errorOf(m_server->start()),
            QStringLiteral("Bad state: Cannot start the server for a closed or inactive event."));
        configure(QStringLiteral("E1"), true);
        m_server->resumeEventSession();
        QCOMPARE(m_server->session().generation(), 2);
        QCOMPARE(reasonOf(pausedLink), inactive("SESSION_SUPERSEDED"));
        QVERIFY(reasonOf(joinQuery(*m_server).mid(6)).startsWith("200 "));
        m_server->endEvent();
        QCOMPARE(reasonOf(joinQuery(*m_server).mid(6)), inactive("EVENT_CLOSED"));
    }

    void stopThenStartMakesANewSession() {
        configure(QStringLiteral("E1"), true);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const QString stoppedLink = joinQuery(*m_server);
        m_server->stopEventSession();
        QCOMPARE(m_server->connectedDeviceCount(), 0);
        QVERIFY(client.get(stoppedLink).body.contains("SERVER_SESSION_STOPPED"));
        QCOMPARE(client.get("/health").status, 200);
        QCOMPARE(test::wait(m_server->start()), QStringLiteral("Server already running"));
        QCOMPARE(m_server->session().generation(), 2);
        QVERIFY(client.get(stoppedLink).body.contains("SESSION_SUPERSEDED"));
        QCOMPARE(client.get(joinQuery(*m_server)).status, 200);
    }

    void configureAfterStopReactivatesWithoutANewSession() {
        configure(QStringLiteral("E1"), true);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const QString stoppedLink = joinQuery(*m_server);
        m_server->stopEventSession();
        configure(QStringLiteral("E1"), true);
        QVERIFY(m_server->sessionActive());
        QCOMPARE(m_server->session().generation(), 1);
        QVERIFY(client.get(stoppedLink).body.contains("SERVER_SESSION_STOPPED"));
        QCOMPARE(test::wait(m_server->refresh()),
                 QStringLiteral("Server refreshed with a new connection QR"));
        ServerTestClient rebound(m_server->port());
        QCOMPARE(rebound.get(joinQuery(*m_server)).status, 200);
    }

    void refreshNeedsAnActiveSession() {
        configure(QStringLiteral("E1"), true);
        m_server->holdEvent();
        const qint64 generation = m_server->session().generation();
        QCOMPARE(errorOf(m_server->refresh()),
                 QStringLiteral("Bad state: Cannot refresh the server for an inactive event."));
        QCOMPARE(m_server->session().generation(), generation);
    }

    void rememberedSessionsAreBounded() {
        configure(QStringLiteral("E1"), true);
        test::wait(m_server->start());
        ServerTestClient client(m_server->port());
        const QString firstToken = *m_server->session().token();
        const QString firstLink = joinQuery(*m_server);
        // The seventeenth remembered session pushes the first one out: its link is then judged
        // against the current session alone.
        for (int i = 0; i < 17; ++i) {
            m_server->resumeEventSession();
        }
        QVERIFY(client.get(firstLink).body.contains("SESSION_SUPERSEDED"));
        QVERIFY(client.get("/join?token=" + firstToken).body.contains("INVALID_TOKEN"));
    }

    void deviceSocketsFollowTheSession_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("hold") << "hold"
                              << "paused"
                              << "EVENT_PAUSED";
        QTest::newRow("end") << "end"
                             << "closed"
                             << "EVENT_CLOSED";
        QTest::newRow("stop session") << "stopSession"
                                      << "server_stopped"
                                      << "SERVER_STOPPED";
        QTest::newRow("refresh") << "refresh"
                                 << "session_refreshed"
                                 << "SESSION_REFRESHED";
        QTest::newRow("stop") << "stop"
                              << "server_stopped"
                              << "SERVER_STOPPED";
        QTest::newRow("new event") << "newEvent" << QString() << "SESSION_SUPERSEDED";
    }
    void deviceSocketsFollowTheSession() {
        QFETCH(QString, change);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        const QString deviceId = startAndJoin();
        TestDeviceSocket device(m_server->port(), *m_server->session().token(), deviceId);
        QVERIFY(device.waitConnected());
        QCOMPARE(device.messages.first(), connectedMessage(deviceId));
        QCOMPARE(m_server->connectedDeviceCount(), 1);

        if (change == "hold") {
            m_server->holdEvent();
        } else if (change == "end") {
            m_server->endEvent();
        } else if (change == "stopSession") {
            m_server->stopEventSession();
        } else if (change == "refresh") {
            test::wait(m_server->refresh());
        } else if (change == "stop") {
            test::wait(m_server->stop());
        } else {
            configure(QStringLiteral("E2"), true);
        }
        QVERIFY(device.waitClosed());
        QCOMPARE(int(device.socket.closeCode()), 1000);
        QCOMPARE(device.socket.closeReason(), reason);
        if (!status.isEmpty()) {
            QCOMPARE(device.messages.size(), 2);
            QCOMPARE(device.messages.last(), eventStateMessage(status));
        } else {
            QCOMPARE(device.messages.size(), 1);
        }
        QCOMPARE(m_server->connectedDeviceCount(), 0);
    }

    void aSecondSocketReplacesTheFirst() {
        const QString deviceId = startAndJoin(QStringLiteral("phone-1"));
        TestDeviceSocket first(m_server->port(), *m_server->session().token(), deviceId);
        QVERIFY(first.waitConnected());
        TestDeviceSocket second(m_server->port(), *m_server->session().token(), deviceId);
        QVERIFY(second.waitConnected());
        QVERIFY(first.waitClosed());
        QCOMPARE(first.socket.closeReason(), QStringLiteral("Replaced by a new connection"));
        QTest::qWait(100);
        QCOMPARE(m_server->connectedDeviceCount(), 1);
        QCOMPARE(second.socket.state(), QAbstractSocket::ConnectedState);
        m_server->resumeEventSession();
        QVERIFY(QTest::qWaitFor([&] { return second.messages.size() == 2; }, 10000));
        QCOMPARE(second.messages.last(), eventStateMessage("active"));
        QCOMPARE(second.socket.state(), QAbstractSocket::ConnectedState);
    }

    void refusedSocketsGet403BeforeAnyUpgrade_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("unknown device") << "token=TOKEN&deviceId=stranger";
        QTest::newRow("no device") << "token=TOKEN";
        QTest::newRow("wrong token") << "token=wrong&deviceId=DEVICE";
    }
    void refusedSocketsGet403BeforeAnyUpgrade() {
        QFETCH(QString, query);
        const QString deviceId = startAndJoin();
        const QString target = "/device?" + QString(query)
                                                .replace("TOKEN", *m_server->session().token())
                                                .replace("DEVICE", deviceId);
        const QByteArray answer = m_client->raw(
            "GET " + target.toUtf8() +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 403"), answer.constData());
        QVERIFY(answer.contains(deviceDeniedBody()));
        QVERIFY(!answer.contains("101"));
    }

    void aDeviceFromThePreviousSessionIsRefused() {
        const QString deviceId = startAndJoin();
        test::wait(m_server->refresh());
        TestDeviceSocket device(m_server->port(), *m_server->session().token(), deviceId);
        QVERIFY(device.waitClosed());
        QVERIFY(device.messages.isEmpty());
        QCOMPARE(m_server->connectedDeviceCount(), 0);
    }

    void stopReleasesTheListener() {
        const QString deviceId = startAndJoin();
        const int port = m_server->port();
        test::wait(m_server->stop());
        QVERIFY(!m_server->isListening());
        QVERIFY(m_server->sessionActive());
        QCOMPARE(ServerTestClient(port).get("/health").status, 0);
        QCOMPARE(test::wait(m_server->start()).left(22), QStringLiteral("Server running on port"));
        QCOMPARE(m_server->session().generation(), 1);
    }

    void joinLinkNeedsAnActiveSession() {
        configure(QStringLiteral("E1"), true);
        QCOMPARE(m_server->joinUrlFor("192.168.1.20"),
                 QStringLiteral("http://192.168.1.20:0/join?eventId=E1&generation=1&token=%1&v=1")
                     .arg(*m_server->session().token()));
        m_server->holdEvent();
        try {
            m_server->joinUrlFor("192.168.1.20");
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Bad state: No active event session is available."));
        }
    }

    void sanitizesClientIds_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("clean");
        // Outer blanks are trimmed before the replacement, or they would turn into underscores at
        // both ends. The inner blank and the slash become one underscore each.
        QTest::newRow("slash and blank") << " pixel 8/abc "
                                         << "pixel_8_abc";
        // Replacement goes by character and not by UTF-8 byte: é takes two bytes but gives one
        // underscore.
        QTest::newRow("unicode") << "télé"
                                 << "t_l_";
        // Cut to 120 characters, so 200 letters in give 120 out.
        QTest::newRow("long") << QString(200, u'a') << QString(120, u'a');
        QTest::newRow("empty") << "   "
                               << "";
    }
    void sanitizesClientIds() {
        QFETCH(QString, raw);
        QFETCH(QString, clean);
        QCOMPARE(LocalEventServer::sanitizeClientId(raw), clean);
    }
};

QTEST_GUILESS_MAIN(TestLocalEventServer)
#include "test_local_event_server.moc"
