/*
 * Checks how the AI Gateway dialog validates, stores and applies an address, an account key and a
 * certificate path, and that the home screen asks for it. The fixture supplies the settings file,
 * a provider that keeps keys in memory, and a callback that records each applied settings object.
 * Values to be shown at opening must be stored before makeDialog() is called. Key changes and
 * saving finish later and are awaited, while a refusal is expected at once.
 */
#include "ai_gateway_settings_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/screenshots.h"
#include "ui/home/ai_gateway_settings_dialog.h"
#include "ui/home/operator_home_page.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using Source = KeychainCredentialProvider::KeySource;

class TestAiGatewaySettingsDialog : public QObject {
    Q_OBJECT

    AiGatewaySettingsFixture m_fixture;
    // Replaced before each test, so queued answers and the count of requests start afresh.
    std::shared_ptr<test::FakeFileDialogs> m_dialogs;

    // The dialog works on the fixture's own settings and provider, so a test can look there for
    // what a click has changed.
    std::unique_ptr<AiGatewaySettingsDialog> makeDialog() {
        auto dialog = std::make_unique<AiGatewaySettingsDialog>(
            m_fixture.provider(), m_fixture.settings(), m_fixture.apply(), m_dialogs);
        dialog->show();
        dialog->adjustSize();
        return dialog;
    }

private slots:
    void initTestCase() {
        Theme::apply(*qApp);
        // Runs before any dialog exists, so that a variable set on the developer's machine cannot
        // replace the values stored by the tests.
        AiGatewaySettingsFixture::clearEnvironment();
    }
    void init() {
        m_fixture.reset();
        m_dialogs = std::make_shared<test::FakeFileDialogs>();
    }

    void anHttpAddressIsRefused() {
        const auto dialog = makeDialog();
        dialog->baseUrlField()->setText(QStringLiteral("http://gateway.example.com"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(dialog->errorLabel()->isVisible());
        QVERIFY(dialog->errorLabel()->text().contains(u"https://"));
        // A refused address leaves no trace: nothing is applied, nothing is stored, and the dialog
        // stays open for a correction.
        QVERIFY(m_fixture.applied().isEmpty());
        QVERIFY(dialog->isVisible());
        QVERIFY(!m_fixture.settings().contains("AiGateway/baseUrl"));
        dialog->grab().save(test::screenshotFolder() + "/ai_gateway_dialog_http_refused.png");
    }

    void savesTheAddressAndKeepsTheKeyOutOfTheSettings() {
        const auto dialog = makeDialog();
        QCOMPARE(dialog->accountKeyField()->echoMode(), QLineEdit::Password);
        // The key's state is looked up after the dialog opens, so the label is awaited. With no
        // key there is nothing to remove, hence the disabled button.
        QTRY_COMPARE(dialog->keyStateLabel()->text(),
                     AiGatewaySettingsController::keyStateText(Source::None));
        QVERIFY(!dialog->removeKeyButton()->isEnabled());

        dialog->baseUrlField()->setText(QStringLiteral("https://127.0.0.1:8443"));
        dialog->accountKeyField()->setText(QStringLiteral("secret-account-key"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(m_fixture.applied().size(), 1);
        QCOMPARE(m_fixture.applied()[0].baseUrl, QStringLiteral("https://127.0.0.1:8443"));
        // The typed key is cleared once saved, so it does not linger in the field of a dialog that
        // stays open.
        QCOMPARE(dialog->accountKeyField()->text(), QString());
        // Without a credential store the dialog stays open and says so.
        QTRY_COMPARE(dialog->keyStateLabel()->text(),
                     AiGatewaySettingsController::keyStateText(Source::MemoryOnly));
        QVERIFY(dialog->removeKeyButton()->isEnabled());
        dialog->adjustSize();
        dialog->grab().save(test::screenshotFolder() + "/ai_gateway_dialog_memory_only.png");

        // Reads the raw file after a sync, so the key would be found under whatever name it had
        // been written.
        const QByteArray stored = m_fixture.storedSettings();
        QVERIFY(stored.contains("https://127.0.0.1:8443"));
        QVERIFY(!stored.contains("secret-account-key"));

        QTest::mouseClick(dialog->removeKeyButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->keyStateLabel()->text(),
                     AiGatewaySettingsController::keyStateText(Source::None));
        // Asks the provider itself, so the removal is proved beyond the label's text; the read
        // gives an empty result.
        QVERIFY(!QCoro::waitFor(m_fixture.provider()->readAiGatewayCredential()));
    }

    void anEmptyAddressSwitchesTheGatewayOff() {
        // Stored before the dialog is made, because the field is filled from the settings when it
        // opens.
        m_fixture.settings().setValue("AiGateway/baseUrl", "https://old.example.com");
        const auto dialog = makeDialog();
        QCOMPARE(dialog->baseUrlField()->text(), QStringLiteral("https://old.example.com"));
        dialog->baseUrlField()->clear();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(m_fixture.applied().size(), 1);
        QVERIFY(m_fixture.applied()[0].baseUrl.isEmpty());
        // Empty settings are still applied, and they make no client: that is how the gateway is
        // switched off. With no key to report on, the dialog closes.
        QVERIFY(!m_fixture.applied()[0].makeClient());
        QTRY_VERIFY(!dialog->isVisible());
    }

    // Browse asks the screens' pickers: a picked file fills the field, a cancelled pick leaves
    // it as it was.
    void browsePicksTheCertificate() {
        const auto dialog = makeDialog();
        const QString picked = m_fixture.path("gateway-ca.pem");
        // Answers are given in order: the first click gets the path, the second a cancelled pick.
        m_dialogs->answers = {picked, std::nullopt};
        QTest::mouseClick(dialog->browseButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->certificateField()->text(), picked);
        QTest::mouseClick(dialog->browseButton(), Qt::LeftButton);
        // The field would read the same if the second click did nothing, so the count shows that
        // the picker was really asked twice.
        QTRY_COMPARE(m_dialogs->asked, 2);
        QCOMPARE(dialog->certificateField()->text(), picked);
    }

    void theHomeScreenLeadsHere() {
        OperatorHomePage home;
        home.resize(1000, 700);
        home.show();
        QSignalSpy requested(&home, &OperatorHomePage::aiGatewaySettingsRequested);
        QVERIFY(home.aiGatewayButton()->isVisible());
        QTest::mouseClick(home.aiGatewayButton(), Qt::LeftButton);
        // The page only sends the request; opening the dialog is left to whoever listens to the
        // signal.
        QCOMPARE(requested.size(), 1);
    }
};

QTEST_MAIN(TestAiGatewaySettingsDialog)
#include "test_ai_gateway_settings_dialog.moc"
