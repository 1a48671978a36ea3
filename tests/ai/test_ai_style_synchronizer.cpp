/*
 * Runs the server's style synchronisation against a development gateway that is started afresh for
 * each test. A test builds event settings, passes them through synchronize or failureOf, and then
 * looks at both ends: the settings or message that come back and the requests the gateway
 * recorded. Together the cases fix when a style is registered, what is sent for it, and which
 * stored registrations are kept, cleared or replaced.
 */
#include "ai/ai_digests.h"
#include "ai/ai_template_library.h"
#include "base/app_error.h"
#include "base/json_values.h"
#include "server/local_event_server.h"
#include "support/dev_gateway_fixture.h"
#include "support/test_support.h"

#include <QTest>

using namespace glimmora;

namespace {

const QByteArray registerPath = "/internal/event-styles/register";

QString racerPrompt() {
    return AiTemplateLibrary::findTemplate(QStringLiteral("formula_racer"))->prompt;
}

EventAiStyle style(const QString& id, const QString& prompt,
                   std::optional<QString> templateId = std::nullopt, bool enabled = true) {
    return EventAiStyle(EventAiStyle::Fields{.id = id,
                                             .name = QStringLiteral("Style ") + id,
                                             .prompt = prompt,
                                             .templateId = std::move(templateId),
                                             .enabled = enabled});
}

// The hash is taken from the base prompt, so the registration counts as valid until a later
// copyWith changes the prompt. Revision 4 differs from the 1 that the fresh gateway hands out,
// which tells a kept registration from a new one.
EventAiStyle registered(EventAiStyle base, std::optional<qint64> revision = 4) {
    return base.copyWith({.gatewayStyleRef = QStringLiteral("old-ref"),
                          .gatewayPromptHash = aiPromptHash(base.prompt()),
                          .gatewayRevision = revision});
}

Json registrationSent(const DevGateway& gateway) {
    // A registration must have arrived first, because the last request is dereferenced unchecked.
    return Json::parse(gateway.lastRequest(registerPath)->body.toStdString());
}

QString sentText(const Json& sent, const char* key) {
    return jsonText(jsonMember(sent, key));
}

} // namespace

// Lets test data rows carry the type; the macro has to stand outside every namespace.
Q_DECLARE_METATYPE(glimmora::EventAiStyle)

class TestAiStyleSynchronizer : public QObject {
    Q_OBJECT

    test::DevGatewayFixture m_fixture;
    std::unique_ptr<LocalEventServer> m_server;

    // Blocks until the task is done and lets its exceptions through, which failureOf depends on.
    EventAiSettings synchronize(const EventAiSettings& settings) {
        return test::wait(m_server->synchronizeAiStyles(settings, QStringLiteral("event-1")));
    }

    // The operator's message of the state error, or nothing when the synchronisation worked.
    QString failureOf(const EventAiSettings& settings) {
        try {
            synchronize(settings);
        } catch (const AppError& e) {
            // An error of another kind gives a text that no expected message matches, so it cannot
            // pass for success.
            return e.kind() == ErrorKind::State ? e.message() : QStringLiteral("<wrong kind>");
        }
        return {};
    }

private slots:
    void init() {
        QVERIFY(m_fixture.start());
        m_server = std::make_unique<LocalEventServer>(0);
        m_server->configureAiGateway(m_fixture.client(), test::DevGatewayFixture::credentials());
    }
    void cleanup() {
        // The server goes before the gateway it talks to.
        m_server.reset();
        m_fixture.gateway.reset();
    }

    void anAiDisabledEventIsLeftAlone() {
        // With AI on, both styles would need registering: one is custom, the other is a template
        // with one letter added. Only the false flag explains an untouched result without a
        // connection.
        const EventAiSettings settings(
            false, {style("a", "Custom prompt"), style("b", racerPrompt() + "x", "formula_racer")});
        QCOMPARE(synchronize(settings), settings);
        QCOMPARE(m_fixture.gateway->connectionCount(), 0);
    }

    void anUneditedTemplateNeedsNoRegistration() {
        // White space at the ends does not count as an edit, so despite the line break the
        // built-in style still fits and the registration is superfluous.
        const EventAiStyle stale = registered(style("a", racerPrompt() + "\n", "formula_racer"));
        const EventAiSettings result = synchronize(EventAiSettings(true, {stale}));
        QCOMPARE(result.styles().size(), 1);
        // The expected style has no reference, hash or revision, but its prompt keeps the line
        // break.
        QCOMPARE(result.styles()[0], style("a", racerPrompt() + "\n", "formula_racer"));
        QCOMPARE(m_fixture.gateway->connectionCount(), 0);
    }

    void anEditedTemplateIsRegisteredAsBuiltIn() {
        QString prompt = racerPrompt();
        // The word must occur in the template; otherwise the prompt stays unedited and no request
        // is sent.
        prompt.replace(QStringLiteral("professional"), QStringLiteral("legendary"));
        const EventAiSettings result =
            synchronize(EventAiSettings(true, {style("a", "  " + prompt, "formula_racer")}));
        const Json sent = registrationSent(*m_fixture.gateway);
        QCOMPARE(sentText(sent, "origin"), QStringLiteral("built-in"));
        QCOMPARE(sentText(sent, "builtInStyleId"), QStringLiteral("formula-racer"));
        // The two leading blanks are trimmed for sending only; the returned style below keeps
        // them.
        QCOMPARE(sentText(sent, "effectivePrompt"), prompt);
        QCOMPARE(sentText(sent, "localStyleId"), QStringLiteral("a"));
        QCOMPARE(sentText(sent, "title"), QStringLiteral("Style a"));
        QCOMPARE(sentText(sent, "eventId"), QStringLiteral("event-1"));
        const EventAiStyle& kept = result.styles()[0];
        QCOMPARE(kept.prompt(), "  " + prompt);
        QCOMPARE(kept.templateId(), QStringLiteral("formula_racer"));
        QVERIFY(kept.gatewayStyleRef() && kept.gatewayStyleRef()->startsWith(u"evs_"));
        QCOMPARE(kept.gatewayRevision(), 1);
        QCOMPARE(kept.gatewayPromptHash(), aiPromptHash(prompt));
        QCOMPARE(AiTemplateLibrary::gatewayStyleIdForEventStyle(kept),
                 "event:" + *kept.gatewayStyleRef());
    }

    void unknownTemplatesAreRegisteredAsCustom() {
        synchronize(EventAiSettings(true, {style("a", "A prompt", "no_such_template")}));
        const Json sent = registrationSent(*m_fixture.gateway);
        QCOMPARE(sentText(sent, "origin"), QStringLiteral("custom"));
        // The key has to be absent, not just empty.
        QVERIFY(!sent.contains("builtInStyleId"));
    }

    void whatIsRegisteredAgain_data() {
        QTest::addColumn<EventAiStyle>("input");
        QTest::addColumn<int>("requests");
        const EventAiStyle custom = style("a", "A custom prompt");
        QTest::newRow("valid registration") << registered(custom) << 0;
        QTest::newRow("no revision") << registered(custom, std::nullopt) << 1;
        // The stored hash still belongs to "A custom prompt", so it no longer fits.
        QTest::newRow("prompt changed since")
            << registered(custom).copyWith({.prompt = QStringLiteral("Another prompt")}) << 1;
        QTest::newRow("empty reference")
            << registered(custom).copyWith({.gatewayStyleRef = QString()}) << 1;
        // The edited prompt alone would cause a request, but a disabled style is skipped.
        QTest::newRow("disabled with stale fields")
            << registered(custom).copyWith({.prompt = QStringLiteral("Edited"), .enabled = false})
            << 0;
    }
    void whatIsRegisteredAgain() {
        QFETCH(EventAiStyle, input);
        QFETCH(int, requests);
        const EventAiSettings result = synchronize(EventAiSettings(true, {input}));
        QCOMPARE(m_fixture.gateway->requestCount(registerPath), requests);
        if (requests == 0) {
            // Full equality also proves that the disabled style keeps its outdated hash and
            // revision 4.
            QCOMPARE(result.styles()[0], input);
        } else {
            // The input held revision 4 or none, so 1 must come from a new registration.
            QCOMPARE(result.styles()[0].gatewayRevision(), 1);
            QCOMPARE(result.styles()[0].gatewayPromptHash(), aiPromptHash(input.prompt()));
        }
    }

    void theSecondOfThreeFailing() {
        // The first request succeeds and the second is answered with status 500.
        m_fixture.gateway->setMisbehaviour({.mode = DevGatewayMisbehaviour::Mode::Status,
                                            .status = 500,
                                            .code = "BROKEN",
                                            .error = "Internal details",
                                            .skipRequests = 1});
        const EventAiSettings settings(true,
                                       {style("one", "First prompt"), style("two", "Second prompt"),
                                        style("three", "Third prompt")});
        const QString message = failureOf(settings);
        QVERIFY2(message.startsWith(u"Could not synchronise \"Style two\"."), qPrintable(message));
        QVERIFY(!message.contains(u"Internal details"));
        // Two requests mean that the failed one is not repeated and the third style is not sent.
        QCOMPARE(m_fixture.gateway->requestCount(registerPath), 2);
    }

    void withoutGatewayOrCredential_data() {
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("provider");
        QTest::addColumn<bool>("credential");
        QTest::newRow("no client") << false << true << true;
        QTest::newRow("no provider") << true << false << true;
        QTest::newRow("no credential") << true << true << false;
    }
    void withoutGatewayOrCredential() {
        QFETCH(bool, client);
        QFETCH(bool, provider);
        QFETCH(bool, credential);
        auto credentials = test::DevGatewayFixture::credentials();
        // The provider stays but has no credential to give, unlike the row without a provider.
        if (!credential) {
            credentials->credential.reset();
        }
        m_server->configureAiGateway(client ? m_fixture.client() : nullptr,
                                     provider ? credentials : nullptr);
        // Style a is an unedited template and needs no gateway, so the message has to name Style
        // b.
        const QString message = failureOf(EventAiSettings(
            true, {style("a", racerPrompt(), "formula_racer"), style("b", "Needs registering")}));
        QVERIFY2(message.contains(u"\"Style b\"") && message.contains(u"internet"),
                 qPrintable(message));
        QCOMPARE(m_fixture.gateway->connectionCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAiStyleSynchronizer)
#include "test_ai_style_synchronizer.moc"
