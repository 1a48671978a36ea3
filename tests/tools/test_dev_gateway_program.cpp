/*
 * Checks the gateway client against a real gateway process over HTTPS. Each test or data row
 * starts a fresh process with its own arguments, reads the address it prints, sends one generation
 * request and looks at the result, either a success or a failure with a kind and perhaps a status.
 * cleanup ends the process after each of them, also when a check failed half-way, so no two rows
 * share a gateway.
 */
#include "ai/ai_digests.h"
#include "ai/ai_gateway_client.h"
#include "support/test_support.h"

#include <QProcess>
#include <QSslCertificate>
#include <QTest>

using namespace glimmora;

// The development gateway as the README runs it: its own process, told how to misbehave on
// the command line.
class TestDevGatewayProgram : public QObject {
    Q_OBJECT

    std::unique_ptr<QProcess> m_gateway;

    // Takes the address from the first line the process prints, so port 0 needs no number known
    // ahead. When nothing is printed within 30 seconds the URL is empty, hence invalid, and the
    // caller's check fails.
    QUrl start(const QStringList& extra) {
        m_gateway = std::make_unique<QProcess>();
        m_gateway->start(QStringLiteral(GLIMMORA_DEV_GATEWAY_PATH),
                         QStringList{"--port", "0", "--cert", GLIMMORA_TEST_CERT, "--key",
                                     GLIMMORA_TEST_KEY, "--account-key", "program-key"} +
                             extra);
        if (!m_gateway->waitForReadyRead(30000)) {
            return {};
        }
        return QUrl(QString::fromUtf8(m_gateway->readLine().trimmed()));
    }

    // The client gets the same certificate the process was started with, and the account key
    // matches the one after --account-key; change them together. The failures the rows provoke are
    // expected as a result value, not as an exception.
    static AiGatewayResult generate(const QUrl& url) {
        AiGatewayClient client(url, {}, QSslCertificate::fromPath(GLIMMORA_TEST_CERT));
        return test::wait(client.generate(
            {.deviceIdentifier = "pc-test",
             .eventId = "event-1",
             .generationId = stableAiGenerationId("event-1", "sub-1"),
             .imageBytes =
                 QByteArray::fromBase64("/9j/4AAQSkZJRgABAQAAAQABAAD/"
                                        "2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4n"
                                        "ICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/"
                                        "8QAFAABAAAAAAAAAAAAAAAAAAAACf/E"
                                        "ABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AKp//2Q=="),
             .accountKey = "program-key",
             .styleId = "astronaut"}));
    }

private slots:
    void cleanup() {
        if (m_gateway) {
            m_gateway->kill();
            m_gateway->waitForFinished(10000);
        }
        m_gateway.reset();
    }

    void answersAGeneration() {
        const QUrl url = start({});
        QVERIFY(url.isValid() && url.scheme() == u"https");
        const AiGatewayResult result = generate(url);
        QVERIFY(std::holds_alternative<AiGatewaySuccess>(result));
    }

    void misbehavesAsTold_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("error status and code")
            << QStringList{"--fail-status", "502", "--fail-code", "PROVIDER_DOWN"} << "provider"
            << 502;
        QTest::newRow("HTML page") << QStringList{"--html"} << "invalidResponse" << 0;
        QTest::newRow("invalid UTF-8") << QStringList{"--invalid-utf8"} << "invalidResponse" << 0;
        QTest::newRow("dropped connection") << QStringList{"--drop"} << "network" << 0;
    }
    void misbehavesAsTold() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, kind);
        QFETCH(int, status);
        const QUrl url = start(arguments);
        QVERIFY(url.isValid());
        const AiGatewayResult result = generate(url);
        const auto* failure = std::get_if<AiGatewayFailure>(&result);
        QVERIFY(failure);
        QCOMPARE(aiGatewayFailureKindName(failure->kind), kind);
        // A failure without a status counts as 0, which the rows other than the first expect.
        QCOMPARE(failure->statusCode.value_or(0), status);
    }
};

QTEST_GUILESS_MAIN(TestDevGatewayProgram)
#include "test_dev_gateway_program.moc"
