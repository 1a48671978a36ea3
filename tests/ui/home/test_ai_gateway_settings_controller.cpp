/*
 * Tests the settings controller without a window, with a scripted function in place of the
 * certificate picker. A test first arranges settings, environment or picker answers, then builds
 * its controller through makeController and waits for each coroutine it starts. What the
 * controller did is read from its outcome and signals and from the fixture's settings, key
 * provider and list of applied settings. The fixture is emptied before each test and the
 * environment variables are cleared after it.
 */
#include "ai_gateway_settings_fixture.h"
#include "support/test_support.h"
#include "ui/home/ai_gateway_settings_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using Controller = AiGatewaySettingsController;
using Source = KeychainCredentialProvider::KeySource;

class TestAiGatewaySettingsController : public QObject {
    Q_OBJECT

    AiGatewaySettingsFixture m_fixture;
    // Picker answers, used from the front. An empty optional stands for a cancelled pick, and so
    // does a list that has run out.
    QList<std::optional<QString>> m_answers;
    // One entry per picker call, with title and filter joined by a bar.
    QStringList m_asked;

    // The controller keeps working on the fixture's settings, which the next reset replaces, so it
    // must not outlive its test; the returned unique_ptr held as a local sees to that.
    std::unique_ptr<Controller> makeController() {
        auto controller = std::make_unique<Controller>(
            m_fixture.provider(), m_fixture.settings(), m_fixture.apply(),
            [this](QString title, QString filter) -> QCoro::Task<std::optional<QString>> {
                m_asked.append(title + u'|' + filter);
                co_return m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
            });
        // Without this wait the tests could read keySource before the provider had been asked.
        test::wait(controller->refreshKeyState());
        return controller;
    }

private slots:
    void initTestCase() { AiGatewaySettingsFixture::clearEnvironment(); }
    void init() {
        m_fixture.reset();
        m_answers.clear();
        m_asked.clear();
    }
    // Runs after a failed test too, so the key variable set by one test cannot reach the next.
    void cleanup() { AiGatewaySettingsFixture::clearEnvironment(); }

    void refusesWhatCannotBeUsed_data() {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("certificate");
        // A fragment the error text has to contain, not the whole message.
        QTest::addColumn<QString>("reason");
        QTest::newRow("plain http") << "http://gateway.example.com"
                                    << ""
                                    << "https://";
        // The address in this row is acceptable, so the refusal can only come from the certificate
        // path, where no file exists.
        QTest::newRow("certificate that is no file")
            << "https://gateway.example.com" << m_fixture.path("missing.pem") << "PEM";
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
        QVERIFY(m_fixture.applied().isEmpty());
        QVERIFY(!m_fixture.settings().contains("AiGateway/baseUrl"));
        QCOMPARE(taken.size(), 0);
        // The key must not reach the provider on a refused save, so address and certificate have
        // to be checked before the key is stored.
        QCOMPARE(test::wait(m_fixture.provider()->accountKeySource()), Source::None);
        // The busy state has to end on the refusal path as well.
        QVERIFY(!controller->isBusy());
    }

    // Without a credential store the key lives for this run only, and the operator is told.
    void savesAndKeepsTheKeyOutOfTheSettings() {
        const auto controller = makeController();
        QCOMPARE(controller->keySource(), Source::None);
        QVERIFY(!controller->canRemoveKey());
        QSignalSpy taken(controller.get(), &Controller::accountKeyTaken);
        // Address and key are given with blanks around them; the checks below expect both trimmed,
        // " key-1 " coming back as "key-1".
        const auto outcome = test::wait(controller->save(
            {QStringLiteral(" https://127.0.0.1:8443 "), QString()}, QStringLiteral(" key-1 ")));
        QCOMPARE(outcome, Controller::SaveOutcome::SavedForThisRunOnly);
        // Sent once for a key that was accepted; the refused save above expects no such signal.
        QCOMPARE(taken.size(), 1);
        QVERIFY(controller->error().isEmpty());
        QCOMPARE(m_fixture.applied().size(), 1);
        QCOMPARE(m_fixture.applied()[0].baseUrl, QStringLiteral("https://127.0.0.1:8443"));
        QCOMPARE(controller->keySource(), Source::MemoryOnly);
        QCOMPARE(controller->keyStateText(), Controller::keyStateText(Source::MemoryOnly));
        QVERIFY(controller->canRemoveKey());
        const auto credential = test::wait(m_fixture.provider()->readAiGatewayCredential());
        QVERIFY(credential);
        QCOMPARE(credential->accountKey, QStringLiteral("key-1"));
        // Reads the raw file, so the key would be found under whatever setting name it was
        // written. Finding the address first proves that the file was written at all.
        const QByteArray stored = m_fixture.storedSettings();
        QVERIFY(stored.contains("https://127.0.0.1:8443"));
        QVERIFY(!stored.contains("key-1"));

        test::wait(controller->removeKey());
        QCOMPARE(controller->keySource(), Source::None);
        QVERIFY(!controller->canRemoveKey());
        QVERIFY(!test::wait(m_fixture.provider()->readAiGatewayCredential()));
    }

    // An empty address is a choice: AI styles off, saved and applied as such.
    void anEmptyAddressSwitchesTheGatewayOff() {
        // Stored before the controller is made, so that initial() has an old address to report.
        m_fixture.settings().setValue("AiGateway/baseUrl", "https://old.example.com");
        const auto controller = makeController();
        QCOMPARE(controller->initial().baseUrl, QStringLiteral("https://old.example.com"));
        // With no key typed the outcome is plain Saved, not SavedForThisRunOnly.
        const auto outcome = test::wait(controller->save({}, QString()));
        QCOMPARE(outcome, Controller::SaveOutcome::Saved);
        QCOMPARE(m_fixture.applied().size(), 1);
        // Settings with an empty address yield no client.
        QVERIFY(!m_fixture.applied()[0].makeClient());
        QVERIFY(AiGatewaySettings::load(m_fixture.settings()).baseUrl.isEmpty());
    }

    // A key given by the environment is not the operator's to remove here.
    void anEnvironmentKeyCannotBeRemoved() {
        // Has to be set before makeController, which already refreshes the key state.
        qputenv(KeychainCredentialProvider::accountKeyVariable, "from-the-environment");
        const auto controller = makeController();
        QCOMPARE(controller->keySource(), Source::Environment);
        QVERIFY(!controller->canRemoveKey());
    }

    void choosesTheCertificateThroughThePicker() {
        const auto controller = makeController();
        const QString picked = m_fixture.path("gateway-ca.pem");
        // The first call picks a file and the second is cancelled; the controller hands both
        // results on unchanged.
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
