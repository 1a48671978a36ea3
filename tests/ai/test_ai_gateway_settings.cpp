#include "ai/ai_gateway_client.h"
#include "ai/ai_gateway_settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace glimmora;

class TestAiGatewaySettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init() {
        qunsetenv(AiGatewaySettings::baseUrlVariable);
        qunsetenv(AiGatewaySettings::caFileVariable);
    }

    void baseUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("problemStart"); // empty: usable
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("https") << "https://gateway.example.com"
                               << "";
        QTest::newRow("https with port and path") << " https://127.0.0.1:8443/v1 "
                                                  << "";
        QTest::newRow("http") << "http://gateway.example.com"
                              << "The AI Gateway address must use https://";
        QTest::newRow("HTTP upper case") << "HTTP://gateway.example.com"
                                         << "The AI Gateway address must use https://";
        QTest::newRow("no scheme") << "gateway.example.com"
                                   << "The AI Gateway address must be a full https:// address";
        QTest::newRow("no host") << "https://"
                                 << "The AI Gateway address must be a full https:// address";
        QTest::newRow("other scheme") << "ftp://gateway.example.com"
                                      << "The AI Gateway address must be a full https:// address";
        QTest::newRow("user info") << "https://user:secret@gateway.example.com"
                                   << "The AI Gateway address must not contain";
    }
    void baseUrls() {
        QFETCH(QString, url);
        QFETCH(QString, problemStart);
        const auto problem = AiGatewaySettings::baseUrlProblem(url);
        QCOMPARE(problem.has_value(), !problemStart.isEmpty());
        if (problem) {
            QVERIFY2(problem->startsWith(problemStart), qPrintable(*problem));
        }
        QString why;
        const auto client = AiGatewaySettings{url, {}}.makeClient(&why);
        QCOMPARE(bool(client), !url.trimmed().isEmpty() && problemStart.isEmpty());
        QCOMPARE(why, problem.value_or(QString()));
    }

    void anUnreadableCertificateFileIsRefused() {
        QString why;
        const auto client =
            AiGatewaySettings{"https://127.0.0.1:8443", m_dir.filePath("missing.crt")}.makeClient(
                &why);
        QVERIFY(!client);
        QVERIFY(why.contains(u"missing.crt"));
    }

    // A variable that is set overrides the saved value; one that is not leaves it. Windows
    // keeps no empty variables: setting one empty removes it, and the saved value holds.
    void savedAndLoadedWithEnvironmentOverrides_data() {
        QTest::addColumn<std::optional<QByteArray>>("baseUrl");
        QTest::addColumn<std::optional<QByteArray>>("caFile");
        QTest::newRow("both set") << std::optional<QByteArray>("https://127.0.0.1:9443")
                                  << std::optional<QByteArray>("/tmp/dev-ca.pem");
        QTest::newRow("neither set") << std::optional<QByteArray>() << std::optional<QByteArray>();
        QTest::newRow("certificate set empty")
            << std::optional<QByteArray>("https://127.0.0.1:9443") << std::optional<QByteArray>("");
    }

    void savedAndLoadedWithEnvironmentOverrides() {
        QFETCH(std::optional<QByteArray>, baseUrl);
        QFETCH(std::optional<QByteArray>, caFile);
        QSettings settings(m_dir.filePath("settings.ini"), QSettings::IniFormat);
        AiGatewaySettings{"https://gateway.example.com", "/etc/gateway-ca.pem"}.save(settings);
        qunsetenv(AiGatewaySettings::baseUrlVariable);
        qunsetenv(AiGatewaySettings::caFileVariable);
        AiGatewaySettings loaded = AiGatewaySettings::load(settings);
        QCOMPARE(loaded.baseUrl, QStringLiteral("https://gateway.example.com"));
        QCOMPARE(loaded.extraCaCertificateFile, QStringLiteral("/etc/gateway-ca.pem"));

        const auto set = [](const char* name, const std::optional<QByteArray>& value) {
            if (value) {
                qputenv(name, *value);
            }
        };
        set(AiGatewaySettings::baseUrlVariable, baseUrl);
        set(AiGatewaySettings::caFileVariable, caFile);
        loaded = AiGatewaySettings::load(settings);
        const auto expected = [](const char* name, const char* saved) {
            return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name)
                                                   : QString::fromUtf8(saved);
        };
        QCOMPARE(loaded.baseUrl,
                 expected(AiGatewaySettings::baseUrlVariable, "https://gateway.example.com"));
        QCOMPARE(loaded.extraCaCertificateFile,
                 expected(AiGatewaySettings::caFileVariable, "/etc/gateway-ca.pem"));
        if (baseUrl) {
            QCOMPARE(loaded.baseUrl, QString::fromUtf8(*baseUrl));
        }
        if (caFile && !caFile->isEmpty()) {
            QCOMPARE(loaded.extraCaCertificateFile, QString::fromUtf8(*caFile));
        }
        qunsetenv(AiGatewaySettings::baseUrlVariable);
        qunsetenv(AiGatewaySettings::caFileVariable);
    }
};

QTEST_GUILESS_MAIN(TestAiGatewaySettings)
#include "test_ai_gateway_settings.moc"
