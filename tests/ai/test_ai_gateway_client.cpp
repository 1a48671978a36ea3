/*
 * Runs the AI gateway client against a local HTTPS gateway and checks both what it sends and how
 * it reads the answers. The helpers build requests, run or test::wait blocks until the client's
 * task ends, and the result is a variant of success or failure. On the gateway's side,
 * setMisbehaviour must come before the call it is to affect, while lastRequest and the counters
 * are read after it. The fixture is shared by the tests, but its gateway is started and dropped
 * around each one.
 */
#include "ai/ai_digests.h"
#include "ai/ai_gateway_client.h"
#include "base/json_values.h"
#include "support/dev_gateway_fixture.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <vector>

using namespace glimmora;
using Mode = DevGatewayMisbehaviour::Mode;
using Kind = AiGatewayFailureKind;

namespace {

// Encodes a plain 48 by 32 picture as JPEG in memory. generatesAPicture expects a picture of that
// size back, so the two sizes have to change together.
QByteArray samplePhoto() {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return jpeg;
}

// The generation id is derived from the event and submission ids only, not from the style. Two
// calls with the same submissionId therefore yield the same id, which the gateway answers as a
// duplicate once the first has succeeded; tests that need several successes pass different
// submission ids.
AiGenerateRequest generation(const QString& styleId = QStringLiteral("astronaut"),
                             const QString& submissionId = QStringLiteral("sub-1")) {
    return {.deviceIdentifier = QStringLiteral("pc-test"),
            .eventId = QStringLiteral("event-1"),
            .generationId = stableAiGenerationId(QStringLiteral("event-1"), submissionId),
            .imageBytes = samplePhoto(),
            .accountKey = QString::fromLatin1(test::DevGatewayFixture::accountKey),
            .styleId = styleId};
}

// Returns equal values on each call, so a test can call it again to get the prompt it registered.
// builtInStyleId stays unset, which fits the "custom" origin; a built-in style has to set both
// fields.
AiStyleRegistrationRequest registration() {
    return {.eventId = QStringLiteral("event-1"),
            .localStyleId = QStringLiteral("ai_1_2"),
            .title = QStringLiteral("Space Gala"),
            .origin = QStringLiteral("custom"),
            .effectivePrompt = QStringLiteral("Make the guest an astronaut at a gala."),
            .deviceIdentifier = QStringLiteral("pc-test"),
            .accountKey = QString::fromLatin1(test::DevGatewayFixture::accountKey)};
}

// Generates and tells on which thread the caller went on, and whether it got a picture.
QCoro::Task<std::pair<QThread*, bool>> generateAndResume(std::shared_ptr<AiGatewayClient> client,
                                                         AiGenerateRequest request) {
    // Client and request are taken by value because a coroutine keeps its parameters in its own
    // frame: both then outlive the suspension below, whatever the caller does with its copies.
    QCoro::Task<AiGatewayResult> generating = client->generate(std::move(request));
    const AiGatewayResult result = co_await std::move(generating);
    // The thread is read after co_await, so it is the one on which the coroutine was resumed, not
    // necessarily the one that started it.
    co_return std::pair{QThread::currentThread(), std::holds_alternative<AiGatewaySuccess>(result)};
}

QCoro::Task<std::vector<std::pair<QThread*, bool>>>
generateSeveralAtOnce(std::shared_ptr<AiGatewayClient> client, int count) {
    // A QCoro::Task starts running as soon as its coroutine is called, so filling this vector puts
    // count requests under way before the first is awaited. Awaiting inside the first loop would
    // run them one after another.
    std::vector<QCoro::Task<std::pair<QThread*, bool>>> running;
    for (int i = 0; i < count; ++i) {
        // Each request gets its own submission id, at-once-0, at-once-1 and so on; with a shared
        // one the gateway would refuse the repeats as duplicates.
        running.push_back(generateAndResume(
            client, generation("astronaut", QStringLiteral("at-once-%1").arg(i))));
    }
    std::vector<std::pair<QThread*, bool>> outcomes;
    // Tasks can't be copied, hence the reference and the move. The outcomes come out in starting
    // order, whichever request finishes first.
    for (auto& task : running) {
        outcomes.push_back(co_await std::move(task));
    }
    co_return outcomes;
}

// A port on which nothing listens.
quint16 closedPort() {
    QTcpServer server;
    // Port 0 lets the system choose a free port. The server is destroyed on return, which closes
    // that port, so the number must be read before then.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class TestAiGatewayClient : public QObject {
    Q_OBJECT

    test::DevGatewayFixture m_fixture;

    // Sends one generation through a client made for this call and blocks until its result is
    // there. The 60-second defaults keep the time limits out of play unless a test passes shorter
    // ones. The request is taken by value, so callers can change theirs and send it again.
    AiGatewayResult run(AiGenerateRequest request,
                        AiGatewayTimeouts timeouts = {std::chrono::seconds(60),
                                                      std::chrono::seconds(60),
                                                      std::chrono::seconds(60)}) {
        const auto client = m_fixture.client(timeouts);
        return test::wait(client->generate(std::move(request)));
    }

    // A success becomes a failure with the message "<success>", so that a comparison of messages
    // reports it in plain words, where std::get would throw.
    static AiGatewayFailure failureOf(const AiGatewayResult& result) {
        const auto* failure = std::get_if<AiGatewayFailure>(&result);
        return failure ? *failure : AiGatewayFailure{.message = "<success>"};
    }

private slots:
    // Qt Test calls init before, and cleanup after, each test function and each data row. The
    // tests depend on that: they reuse submission sub-1 and count requests and connections from
    // zero.
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup() { m_fixture.gateway.reset(); }

    void generatesAPicture() {
        const AiGatewayResult result = run(generation());
        const auto* success = std::get_if<AiGatewaySuccess>(&result);
        QVERIFY2(success, qPrintable(failureOf(result).message));
        QImage picture;
        // The answer carries the picture as Base64 text. Loading the decoded bytes proves that
        // they form a real image, not just a string that isn't empty.
        QVERIFY(picture.loadFromData(QByteArray::fromBase64(success->imageBase64.toLatin1())));
        QCOMPARE(picture.size(), QSize(48, 32));
    }

    // Follows the two steps an event style needs: registering it yields a reference, and a
    // generation then names that reference instead of sending the prompt.
    void registeredStylesGenerateByReference() {
        const auto client = m_fixture.client();
        const auto registered = test::wait(client->registerEventStyle(registration()));
        const auto* success = std::get_if<AiEventStyleRegistrationSuccess>(&registered);
        QVERIFY(success);
        QCOMPARE(success->revision, 1);
        // The gateway's hash must agree with the one computed locally from the same prompt;
        // otherwise the two sides would disagree on whether a style has changed.
        QCOMPARE(success->promptHash, aiPromptHash(registration().effectivePrompt));
        // The "event:" prefix marks the rest of styleId as a reference. The client then sends
        // eventStyleRef and eventId in place of styleId, as the form test below spells out.
        const AiGatewayResult result = run(generation("event:" + success->eventStyleRef));
        QVERIFY2(std::holds_alternative<AiGatewaySuccess>(result),
                 qPrintable(failureOf(result).message));
    }

    void sendsTheFormByteForByte_data() {
        // The expected style fields as name and value in turn, each ended by a line break.
        QTest::addColumn<QString>("styleId");
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("built-in") << "formula-racer" << QByteArray("styleId\nformula-racer\n");
        QTest::newRow("event style")
            << "event:evs_x" << QByteArray("eventStyleRef\nevs_x\neventId\nevent-1\n");
    }
    void sendsTheFormByteForByte() {
        QFETCH(QString, styleId);
        QFETCH(QByteArray, fields);
        AiGenerateRequest request = generation(styleId);
        // Line breaks in a value would disturb the lines of the form, so the client must drop each
        // CR and LF: this identifier has to arrive as "pc-test".
        request.deviceIdentifier = QStringLiteral("pc\r\n-te\rst\n");
        // The result is ignored, since only the bytes sent matter here. The gateway doesn't know
        // evs_x, so that row is not expected to yield a picture.
        run(request);
        const auto captured = m_fixture.gateway->lastRequest("/generate");
        QVERIFY(captured);
        const QRegularExpression header(
            QStringLiteral(
                "\r\ncontent-type: multipart/form-data; boundary=(----glimmora-[0-9a-f]{32})\r\n"),
            QRegularExpression::CaseInsensitiveOption);
        // The added line break lets the pattern match even if Content-Type is the last header.
        // Latin-1 maps each byte to one character, so no byte of the head is lost.
        const auto match = header.match(QString::fromLatin1(captured->head + "\r\n"));
        QVERIFY2(match.hasMatch(), captured->head.constData());
        // The boundary changes with each request, so the expected body has to be built with the
        // one that was really sent.
        const QByteArray boundary = match.captured(1).toLatin1();

        QByteArray expected;
        const QList<QByteArray> pairs = fields.split('\n');
        // The text ends with a line break, so split leaves an empty last item.
        // "styleId\nformula-racer\n" gives three items: i = 0 takes the one pair, and at i = 2 the
        // test 3 < 3 ends the loop. The event row gives five items and two pairs.
        for (int i = 0; i + 1 < pairs.size(); i += 2) {
            expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + pairs[i] +
                        "\"\r\n\r\n" + pairs[i + 1] + "\r\n";
        }
        // The order is part of the check: style fields first, then these three, then the image.
        for (const auto& [name, value] :
             {std::pair<QByteArray, QByteArray>{"generationId", request.generationId.toLatin1()},
              {"licenseKey", test::DevGatewayFixture::accountKey},
              {"deviceIdentifier", "pc-test"}}) {
            expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                        "\"\r\n\r\n" + value + "\r\n";
        }
        // The image comes last and is the one part with a file name and its own content type. The
        // two hyphens after the final boundary close the form.
        expected += "--" + boundary +
                    "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"guest.jpg\""
                    "\r\nContent-Type: image/jpeg\r\n\r\n" +
                    request.imageBytes + "\r\n--" + boundary + "--\r\n";
        QCOMPARE(captured->body, expected);
    }

    // Generation ids are hex digests of one length and the photo is the same, so both forms are
    // equally long and a Content-Length header can't be what makes the heads differ.
    void everyRequestHasItsOwnBoundary() {
        run(generation("astronaut", "a"));
        const QByteArray first = m_fixture.gateway->lastRequest("/generate")->head;
        run(generation("astronaut", "b"));
        QVERIFY(first != m_fixture.gateway->lastRequest("/generate")->head);
    }

    // The requests run on the client's own thread; each caller goes on on its own thread,
    // where the server's state lives.
    void severalRequestsAtOnceResumeTheirCallers() {
        const auto client = m_fixture.client();
        const auto outcomes = test::wait(generateSeveralAtOnce(client, 4));
        QCOMPARE(outcomes.size(), size_t(4));
        for (const auto& [thread, generated] : outcomes) {
            // The test function runs on the thread that started the requests, so each caller must
            // have been resumed here and not on the client's thread.
            QCOMPARE(thread, QThread::currentThread());
            QVERIFY(generated);
        }
        // Exactly one request per caller: none was merged with another or sent twice.
        QCOMPARE(m_fixture.gateway->requestCount("/generate"), 4);
    }

    // The first five columns tell the gateway what to answer, the last five what the client must
    // make of it. A kind of -1 expects a success, and a null QString expects an optional without a
    // value.
    void mapsTheAnswer_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expectedStatus"); // 0: none
        QTest::addColumn<QString>("expectedCode");
        QTest::addColumn<QString>("expectedMessage");
        QTest::addColumn<QString>("expectedGenerationStatus");

        const QString invalid = "The AI Gateway returned an invalid response.";
        // raw and error fill the first five columns and return the open row, to which each call
        // appends the five expected values. Leaving one out would shift or shorten the row.
        const auto raw = [](const char* name, int status, const QByteArray& body) -> QTestData& {
            return QTest::newRow(name)
                   << int(Mode::RawBody) << status << QString() << QString() << body;
        };
        const auto error = [](const char* name, int status, const QString& code,
                              const QString& text) -> QTestData& {
            return QTest::newRow(name)
                   << int(Mode::Status) << status << code << text << QByteArray();
        };
        // Success needs the JSON value true and a picture that isn't empty; the text "true"
        // doesn't count, even with status 200.
        raw("ok as a string", 200, "{\"ok\":\"true\",\"imageBase64\":\"aGk=\"}")
            << int(Kind::InvalidResponse) << 200 << QString() << invalid << QString();
        raw("empty picture", 200, "{\"ok\":true,\"imageBase64\":\"\"}")
            << int(Kind::InvalidResponse) << 200 << QString() << invalid << QString();
        raw("success with extra keys", 201,
            "{\"timing\":{\"ms\":3},\"ok\":true,\"imageBase64\":\"aGk=\"}")
            << -1 << 0 << QString() << QString() << QString();
        // Of two equal keys the last one counts, so this answer is a refusal in spite of its
        // picture.
        raw("ok given twice, the last false", 200,
            "{\"ok\":true,\"imageBase64\":\"aGk=\",\"ok\":false}")
            << int(Kind::InvalidResponse) << 200 << QString() << invalid << QString();
        // The JSON escapes stand for "o" and "=", so the keys and values have to be compared after
        // decoding, not in the raw text.
        raw("escaped key", 200, "{\"\\u006fk\":true,\"imageBase64\":\"aGk\\u003d\"}")
            << -1 << 0 << QString() << QString() << QString();
        raw("JSON array, 200", 200, "[1,2]")
            << int(Kind::InvalidResponse) << 200 << QString() << invalid << QString();
        raw("JSON array, 500", 500, "[]")
            << int(Kind::InvalidResponse) << 500 << QString() << invalid << QString();
        // A body that can't be parsed gives a failure without a status code, whereas the arrays
        // above are valid JSON and keep their 200 or 500.
        raw("not JSON", 200, "{\"ok\":true,")
            << int(Kind::InvalidResponse) << 0 << QString() << invalid << QString();
        QTest::newRow("HTML page")
            << int(Mode::Html) << 502 << QString() << QString() << QByteArray()
            << int(Kind::InvalidResponse) << 0 << QString() << invalid << QString();
        QTest::newRow("invalid UTF-8")
            << int(Mode::InvalidUtf8) << 200 << QString() << QString() << QByteArray()
            << int(Kind::InvalidResponse) << 0 << QString() << invalid << QString();
        error("400", 400, "VALIDATION_ERROR", "generationId is wrong")
            << int(Kind::Validation) << 400 << "VALIDATION_ERROR"
            << "generationId is wrong" << QString();
        // Status 400 goes before the AI_ prefix, which at 409 or 500 means a rejected credential.
        error("400 with an AI_ code", 400, "AI_QUOTA", "Quota")
            << int(Kind::Validation) << 400 << "AI_QUOTA"
            << "Quota" << QString();
        // At 400 the text alone is enough to recognise an unknown style. With one of the two
        // unknown-style codes the status doesn't matter, as the 500 and 404 rows show.
        error("400 unknown style text", 400, "", "Unknown AI style: moon")
            << int(Kind::UnknownStyle) << 400 << QString() << "Unknown AI style: moon" << QString();
        error("unknown style code, any status", 500, "UNKNOWN_AI_STYLE", "gone")
            << int(Kind::UnknownStyle) << 500 << "UNKNOWN_AI_STYLE"
            << "gone" << QString();
        error("unknown event style code", 404, "UNKNOWN_EVENT_STYLE", "")
            << int(Kind::UnknownStyle) << 404 << "UNKNOWN_EVENT_STYLE"
            << "AI generation failed." << QString();
        // A 409 is a duplicate only if the body also has a status or a generation id. With an AI_
        // code it is a rejected credential, and with neither a plain server failure, as the next
        // three rows show.
        raw("409 with a status", 409,
            "{\"code\":\"DUP\",\"error\":\"again\",\"status\":\"processing\"}")
            << int(Kind::Duplicate) << 409 << "DUP"
            << "again"
            << "processing";
        raw("409 with a generation id", 409, "{\"generationId\":\"abc\",\"status\":null}")
            << int(Kind::Duplicate) << 409 << QString() << "AI generation failed." << QString();
        error("409 with an AI_ code", 409, "AI_LOCKED", "Locked")
            << int(Kind::CredentialRejected) << 409 << "AI_LOCKED"
            << "Locked" << QString();
        error("409 plain", 409, "", "Conflict")
            << int(Kind::Server) << 409 << QString() << "Conflict" << QString();
        // A 401 means a rejected credential even without a code, and the empty error text is
        // replaced by the general message.
        error("401", 401, "", "") << int(Kind::CredentialRejected) << 401 << QString()
                                  << "AI generation failed." << QString();
        error("AI_ code on 500", 500, "AI_SUSPENDED", "Suspended")
            << int(Kind::CredentialRejected) << 500 << "AI_SUSPENDED"
            << "Suspended" << QString();
        error("502", 502, "PROVIDER_DOWN", "Provider failed")
            << int(Kind::Provider) << 502 << "PROVIDER_DOWN"
            << "Provider failed" << QString();
        error("503 without code", 503, "", "Busy")
            << int(Kind::Server) << 503 << QString() << "Busy" << QString();
        error("503 without anything", 503, "", "")
            << int(Kind::Server) << 503 << QString() << "AI generation failed." << QString();
        // Numbers and booleans are turned into text instead of being dropped: 42 becomes "42" and
        // true becomes "true".
        raw("numbers as text", 418, "{\"code\":42,\"error\":7,\"status\":true}")
            << int(Kind::Server) << 418 << "42"
            << "7"
            << "true";
        // A 302 is read like any other answer, so its error text reaches the caller.
        raw("redirects are not followed", 302, "{\"error\":\"moved\"}")
            << int(Kind::Server) << 302 << QString() << "moved" << QString();
    }
    void mapsTheAnswer() {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedCode);
        QFETCH(QString, expectedMessage);
        QFETCH(QString, expectedGenerationStatus);
        m_fixture.gateway->setMisbehaviour(
            {.mode = Mode(mode), .status = status, .code = code, .error = error, .body = body});
        const AiGatewayResult result = run(generation());
        if (kind < 0) {
            QVERIFY(std::holds_alternative<AiGatewaySuccess>(result));
            QCOMPARE(std::get<AiGatewaySuccess>(result).imageBase64, QStringLiteral("aGk="));
            return;
        }
        const AiGatewayFailure failure = failureOf(result);
        // Comparing the names rather than the enum values makes a mismatch readable in the test
        // output.
        QCOMPARE(aiGatewayFailureKindName(failure.kind), aiGatewayFailureKindName(Kind(kind)));
        // A 0 in the table stands for no status code, so it is turned into an empty optional
        // before the comparison.
        QCOMPARE(failure.statusCode,
                 expectedStatus ? std::optional(expectedStatus) : std::optional<int>());
        QCOMPARE(failure.code, expectedCode.isNull() ? std::nullopt : std::optional(expectedCode));
        QCOMPARE(failure.message, expectedMessage);
        QCOMPARE(failure.status, expectedGenerationStatus.isNull()
                                     ? std::nullopt
                                     : std::optional(expectedGenerationStatus));
    }

    // Here the gateway judges the requests itself, with no misbehaviour set. The first three share
    // one generation id and must still get their own kind of failure, so a refused request doesn't
    // use up its id.
    void theGatewaysOwnRefusals() {
        AiGatewayFailure failure = failureOf(run(generation("no-such-style")));
        QCOMPARE(failure.kind, Kind::UnknownStyle);
        QCOMPARE(failure.code, QStringLiteral("UNKNOWN_AI_STYLE"));

        failure = failureOf(run(generation("event:evs_never_registered")));
        QCOMPARE(failure.kind, Kind::UnknownStyle);
        QCOMPARE(failure.code, QStringLiteral("UNKNOWN_EVENT_STYLE"));

        AiGenerateRequest wrongKey = generation();
        wrongKey.accountKey = QStringLiteral("not-the-key");
        failure = failureOf(run(wrongKey));
        QCOMPARE(failure.kind, Kind::CredentialRejected);
        QCOMPARE(failure.statusCode, 403);

        AiGenerateRequest badId = generation();
        badId.generationId = QStringLiteral("XYZ");
        failure = failureOf(run(badId));
        QCOMPARE(failure.kind, Kind::Validation);
        QCOMPARE(failure.statusCode, 400);
    }

    // Both calls build the same generation id. The second one is refused, and its status tells
    // that the first has already finished.
    void aRepeatedGenerationIsADuplicate() {
        QVERIFY(std::holds_alternative<AiGatewaySuccess>(run(generation())));
        const AiGatewayFailure failure = failureOf(run(generation()));
        QCOMPARE(failure.kind, Kind::Duplicate);
        QCOMPARE(failure.statusCode, 409);
        QCOMPARE(failure.status, QStringLiteral("completed"));
    }

    void withoutAKeyNothingIsSent() {
        AiGenerateRequest request = generation();
        request.accountKey.reset();
        AiGatewayFailure failure = failureOf(run(request));
        QCOMPARE(failure.kind, Kind::CredentialUnavailable);
        QVERIFY(!failure.statusCode);
        // An empty key is treated like an absent one.
        request.accountKey = QString();
        QCOMPARE(failureOf(run(request)).kind, Kind::CredentialUnavailable);

        AiStyleRegistrationRequest style = registration();
        style.accountKey.reset();
        const auto registered = test::wait(m_fixture.client()->registerEventStyle(style));
        QVERIFY(std::holds_alternative<AiEventStyleRegistrationFailure>(registered));
        QVERIFY(!std::get<AiEventStyleRegistrationFailure>(registered).code);
        // Keeps the event loop running for a moment, so that a connection opened late would still
        // be counted before the check.
        QTest::qWait(100);
        QCOMPARE(m_fixture.gateway->connectionCount(), 0);
    }

    void transportFailures_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("dropped connection")
            << int(Mode::Drop) << 0 << int(Kind::Network) << "The AI Gateway could not be reached.";
        // The head is held back for 5000 ms against a limit of 700 ms, so the client gives up long
        // before the answer comes.
        QTest::newRow("slow head")
            << int(Mode::None) << 5000 << int(Kind::Timeout) << "The AI Gateway request timed out.";
        QTest::newRow("stalled body") << int(Mode::StallBody) << 0 << int(Kind::Timeout)
                                      << "The AI Gateway request timed out.";
    }
    void transportFailures() {
        QFETCH(int, mode);
        QFETCH(int, delayMs);
        QFETCH(int, kind);
        QFETCH(QString, message);
        m_fixture.gateway->setMisbehaviour({.mode = Mode(mode), .delayMs = delayMs});
        // The first limit stays at 60 seconds, so a timeout in these rows comes from one of the
        // two short ones and not from connecting.
        const AiGatewayFailure failure =
            failureOf(run(generation(), {std::chrono::seconds(60), std::chrono::milliseconds(700),
                                         std::chrono::milliseconds(700)}));
        QCOMPARE(aiGatewayFailureKindName(failure.kind), aiGatewayFailureKindName(Kind(kind)));
        QCOMPARE(failure.message, message);
        // No complete answer arrived, so none of the fields taken from an answer may be set.
        QVERIFY(!failure.statusCode && !failure.code && !failure.status);
    }

    void nothingListening() {
        AiGatewayClient client(
            QUrl(QStringLiteral("https://127.0.0.1:%1/some/path").arg(closedPort())), {},
            test::DevGatewayFixture::trusted());
        const auto failure = failureOf(test::wait(client.generate(generation())));
        QCOMPARE(failure.kind, Kind::Network);
        // Registration reports the same transport failure, but as text in error.
        const auto registered = test::wait(client.registerEventStyle(registration()));
        QCOMPARE(std::get<AiEventStyleRegistrationFailure>(registered).error,
                 QStringLiteral("The AI Gateway could not be reached."));
    }

    void aHandshakeThatNeverEndsIsANetworkFailure() {
        // Accepts the connection but never answers the TLS handshake.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Only the first limit is short. It covers the handshake, and running out of it counts as
        // a network failure, not as a timeout.
        AiGatewayClient client(
            QUrl(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort())),
            {std::chrono::milliseconds(700), std::chrono::seconds(60), std::chrono::seconds(60)},
            test::DevGatewayFixture::trusted());
        const AiGatewayFailure failure = failureOf(test::wait(client.generate(generation())));
        QCOMPARE(failure.kind, Kind::Network);
        QCOMPARE(failure.message, QStringLiteral("The AI Gateway could not be reached."));
    }

    void anUntrustedCertificateIsANetworkFailure() {
        // Built without the extra CAs, this client has no reason to accept the gateway's
        // certificate. The handshake fails before a request is sent, so the gateway counts none.
        AiGatewayClient client(m_fixture.url());
        QCOMPARE(failureOf(test::wait(client.generate(generation()))).kind, Kind::Network);
        QCOMPARE(m_fixture.gateway->requestCount("/generate"), 0);
    }

    void anExtraCaIsTrustedBesideTheSystemOnes() {
        // Adding CAs to Qt's default configuration quietly drops the system's: a gateway with a
        // public certificate would fail as soon as a development CA is configured.
        const QList<QSslCertificate> extra = test::DevGatewayFixture::trusted();
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        const QList<QSslCertificate> trusted =
            HttpsExchange::sslConfigurationTrusting(extra).caCertificates();
        // The sum holds only if no system certificate was dropped and no extra one was already
        // among them: 140 system certificates and 1 extra must give 141.
        QCOMPARE(trusted.size(), system.size() + extra.size());
        for (const QSslCertificate& certificate : system + extra) {
            QVERIFY(trusted.contains(certificate));
        }
        // And the extra CA really is used.
        AiGatewayClient client(m_fixture.url(), {}, extra);
        QVERIFY(
            std::holds_alternative<AiGatewaySuccess>(test::wait(client.generate(generation()))));
    }

    void theBaseUrlPathIsReplaced() {
        // Host and port come from the fixture, while the path and query are ones that the client
        // must replace with its own; otherwise the request would miss /generate.
        AiGatewayClient client(m_fixture.url().resolved(QUrl(QStringLiteral("/v2/base?x=1"))), {},
                               test::DevGatewayFixture::trusted());
        QVERIFY(
            std::holds_alternative<AiGatewaySuccess>(test::wait(client.generate(generation()))));
    }

    // The body is compared as bytes, so the order of the keys counts as much as their values.
    void registrationBodyInKeyOrder_data() {
        QTest::addColumn<bool>("builtIn");
        QTest::newRow("custom") << false;
        QTest::newRow("built-in") << true;
    }
    void registrationBodyInKeyOrder() {
        QFETCH(bool, builtIn);
        AiStyleRegistrationRequest request = registration();
        if (builtIn) {
            // A built-in style needs the origin and the id together. For a custom style the
            // builtInStyleId key is left out altogether, not sent as null.
            request.origin = QStringLiteral("built-in");
            request.builtInStyleId = QStringLiteral("formula-racer");
        }
        const auto result = test::wait(m_fixture.client()->registerEventStyle(request));
        QVERIFY(std::holds_alternative<AiEventStyleRegistrationSuccess>(result));
        const auto captured = m_fixture.gateway->lastRequest("/internal/event-styles/register");
        // The head is put in lower case because header names may be written in any case.
        QVERIFY(
            captured->head.toLower().contains("\r\ncontent-type: application/json; charset=utf-8"));
        const QByteArray expected =
            "{\"eventId\":\"event-1\",\"localStyleId\":\"ai_1_2\",\"title\":\"Space Gala\","
            "\"origin\":\"" +
            request.origin.toUtf8() +
            "\",\"effectivePrompt\":\"Make the guest an astronaut at a gala.\","
            "\"deviceIdentifier\":\"pc-test\"," +
            (builtIn ? QByteArray("\"builtInStyleId\":\"formula-racer\",") : QByteArray()) +
            "\"licenseKey\":\"test-account-key\"}";
        QCOMPARE(captured->body, expected);
    }

    void registrationAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("revision"); // -1: a failure
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        const QString fallback = "The AI style could not be synchronised.";
        // 3.0 is a whole number and is accepted as 3. The text "3" is not a number and makes the
        // answer a failure even though ok is true.
        QTest::newRow("revision 3.0")
            << 200
            << QByteArray(
                   "{\"ok\":true,\"eventStyleRef\":\"r\",\"revision\":3.0,\"promptHash\":\"h\"}")
            << qint64(3) << QString() << QString();
        QTest::newRow("revision as text")
            << 200
            << QByteArray(
                   "{\"ok\":true,\"eventStyleRef\":\"r\",\"revision\":\"3\",\"promptHash\":\"h\"}")
            << qint64(-1) << fallback << QString();
        // An error text in the answer is preferred to the general message, even beside ok true.
        QTest::newRow("revision as text with an error")
            << 200
            << QByteArray(
                   "{\"ok\":true,\"eventStyleRef\":\"r\",\"revision\":\"3\",\"promptHash\":\"h\","
                   "\"error\":\"odd\"}")
            << qint64(-1) << "odd" << QString();
        QTest::newRow("error answer")
            << 403 << QByteArray("{\"ok\":false,\"code\":\"AI_LICENSE_INVALID\",\"error\":\"No\"}")
            << qint64(-1) << "No"
            << "AI_LICENSE_INVALID";
        // Valid JSON that isn't an object gets its own message, while a body that can't be parsed
        // gets the general one.
        QTest::newRow("not an object")
            << 200 << QByteArray("[]") << qint64(-1)
            << "The AI Gateway returned an invalid response." << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << qint64(-1) << fallback
                                  << QString();
    }
    void registrationAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, revision);
        QFETCH(QString, error);
        QFETCH(QString, code);
        m_fixture.gateway->setMisbehaviour({.mode = Mode::RawBody, .status = status, .body = body});
        const auto result = test::wait(m_fixture.client()->registerEventStyle(registration()));
        if (revision >= 0) {
            const auto& success = std::get<AiEventStyleRegistrationSuccess>(result);
            QCOMPARE(success.revision, revision);
            QCOMPARE(success.eventStyleRef, QStringLiteral("r"));
            QCOMPARE(success.promptHash, QStringLiteral("h"));
            return;
        }
        const auto& failure = std::get<AiEventStyleRegistrationFailure>(result);
        QCOMPARE(failure.error, error);
        // A null code in the table expects an optional without a value, not an empty string.
        QCOMPARE(failure.code, code.isNull() ? std::nullopt : std::optional(code));
    }

    void registrationTimesOut() {
        m_fixture.gateway->setMisbehaviour({.mode = Mode::StallBody});
        // The third limit alone is short, and it is the one that ends a registration whose body
        // stalls. The message differs from the one for a generation that times out.
        const auto client = m_fixture.client(
            {std::chrono::seconds(60), std::chrono::seconds(60), std::chrono::milliseconds(500)});
        const auto result = test::wait(client->registerEventStyle(registration()));
        QCOMPARE(std::get<AiEventStyleRegistrationFailure>(result).error,
                 QStringLiteral("The AI style synchronisation timed out."));
    }
};

// This main creates a QCoreApplication, which is enough because QImage works without a display.
// The .moc file included below is needed since the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestAiGatewayClient)
#include "test_ai_gateway_client.moc"
