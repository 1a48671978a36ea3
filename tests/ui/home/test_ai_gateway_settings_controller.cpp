#include "support/test_support.h"
#include "ui/home/ai_gateway_settings_controller.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using Controller = AiGatewaySettingsController;
using Source = KeychainCredentialProvider::KeySource;

class TestAiGatewaySettingsController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::shared_ptr<KeychainCredentialProvider> m_provider;
    QList<AiGatewaySettings> m_applied;
    QList<std::optional<QString>> m_answers;
    QStringList m_asked;

    std::unique_ptr<Controller> makeController() {
        auto controller = std::make_unique<Controller>(
            m_provider, *m_settings,
            [this](const AiGatewaySettings& settings) { m_applied.append(settings); },
            [this](QString title, QString filter) -> QCoro::Task<std::optional<QString>> {
                m_asked.append(title + u'|' + filter);
                co_return m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
            });
        test::wait(controller->refreshKeyState());
        return controller;
    }

    QByteArray storedSettings() {
        m_settings->sync();
        QFile file(m_settings->fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        qunsetenv(KeychainCredentialProvider::accountKeyVariable);
        qunsetenv(AiGatewaySettings::baseUrlVariable);
        qunsetenv(AiGatewaySettings::caFileVariable);
    }
    void init() {
        m_settings =
            std::make_unique<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat);
        m_settings->clear();
        // No credential store in tests: a key stays in memory.
        m_provider = std::make_shared<KeychainCredentialProvider>(false);
        m_applied.clear();
        m_answers.clear();
        m_asked.clear();
    }
    void cleanup() { qunsetenv(KeychainCredentialProvider::accountKeyVariable); }

    void refusesWhatCannotBeUsed_data() {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("reason");
        QTest::newRow("plain http") << "http://gateway.example.com"
                                    << ""
                                    << "https://";
        QTest::newRow("certificate that is no file")
            << "https://gateway.example.com" << m_dir.filePath("missing.pem") << "PEM";
    }

    // Nothing is stored or applied, and the typed key stays where it was typed.
    void refusesWhatCannotBeUsed() {
        QFETCH(QString, baseUrl);
        QFETCH(QString, certificate);
        QFETCH(QString, reason);
        const auto controller = makeController();
        QSignalSpy taken(controller.get(), &Controller::accountKeyTaken);
        const auto outcome =
            test::wait(controller->save({baseUrl, certificate}, QStringLiteral("secret")));
        QCOMPARE(outcome, Controller::SaveOutcome::NotSaved);
        QVERIFY2(controller->error().contains(reason), qPrintable(controller->error()));
        QVERIFY(m_applied.isEmpty());
        QVERIFY(!m_settings->contains("AiGateway/baseUrl"));
        QCOMPARE(taken.size(), 0);
        QCOMPARE(test::wait(m_provider->accountKeySource()), Source::None);
        QVERIFY(!controller->isBusy());
    }

    // Without a credential store the key lives for this run only, and the operator is told.
    void savesAndKeepsTheKeyOutOfTheSettings() {
        const auto controller = makeController();
        QCOMPARE(controller->keySource(), Source::None);
        QVERIFY(!controller->canRemoveKey());
        QSignalSpy taken(controller.get(), &Controller::accountKeyTaken);
        const auto outcome = test::wait(controller->save(
            {QStringLiteral(" https://127.0.0.1:8443 "), QString()}, QStringLiteral(" key-1 ")));
        QCOMPARE(outcome, Controller::SaveOutcome::SavedForThisRunOnly);
        QCOMPARE(taken.size(), 1);
        QVERIFY(controller->error().isEmpty());
        QCOMPARE(m_applied.size(), 1);
        QCOMPARE(m_applied[0].baseUrl, QStringLiteral("https://127.0.0.1:8443"));
        QCOMPARE(controller->keySource(), Source::MemoryOnly);
        QCOMPARE(controller->keyStateText(), Controller::keyStateText(Source::MemoryOnly));
        QVERIFY(controller->canRemoveKey());
        const auto credential = test::wait(m_provider->readAiGatewayCredential());
        QVERIFY(credential);
        QCOMPARE(credential->accountKey, QStringLiteral("key-1"));
        const QByteArray stored = storedSettings();
        QVERIFY(stored.contains("https://127.0.0.1:8443"));
        QVERIFY(!stored.contains("key-1"));

        test::wait(controller->removeKey());
        QCOMPARE(controller->keySource(), Source::None);
        QVERIFY(!controller->canRemoveKey());
        QVERIFY(!test::wait(m_provider->readAiGatewayCredential()));
    }

    // An empty address is a choice: AI styles off, saved and applied as such.
    void anEmptyAddressSwitchesTheGatewayOff() {
        m_settings->setValue("AiGateway/baseUrl", "https://old.example.com");
        const auto controller = makeController();
        QCOMPARE(controller->initial().baseUrl, QStringLiteral("https://old.example.com"));
        const auto outcome = test::wait(controller->save({}, QString()));
        QCOMPARE(outcome, Controller::SaveOutcome::Saved);
        QCOMPARE(m_applied.size(), 1);
        QVERIFY(!m_applied[0].makeClient());
        QVERIFY(AiGatewaySettings::load(*m_settings).baseUrl.isEmpty());
    }

    // A key given by the environment is not the operator's to remove here.
    void anEnvironmentKeyCannotBeRemoved() {
        qputenv(KeychainCredentialProvider::accountKeyVariable, "from-the-environment");
        const auto controller = makeController();
        QCOMPARE(controller->keySource(), Source::Environment);
        QVERIFY(!controller->canRemoveKey());
    }

    void choosesTheCertificateThroughThePicker() {
        const auto controller = makeController();
        const QString picked = m_dir.filePath("gateway-ca.pem");
        m_answers = {picked, std::nullopt};
        QCOMPARE(test::wait(controller->chooseCertificate()), std::optional<QString>(picked));
        QCOMPARE(test::wait(controller->chooseCertificate()), std::nullopt);
        QCOMPARE(m_asked.size(), 2);
        QVERIFY(m_asked.first().startsWith(QStringLiteral("CA certificate|")));
        QVERIFY(m_asked.first().contains(QStringLiteral("*.pem")));
    }
};

QTEST_MAIN(TestAiGatewaySettingsController)
#include "test_ai_gateway_settings_controller.moc"
