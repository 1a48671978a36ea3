/*
 * Drives the controller behind the AI image setup screen and checks its rules for adding, editing,
 * switching, deleting and saving styles. Each test gets a new fixture with a server, a development
 * gateway and event files, and makes its controller from the fixture's services. Edits stay in the
 * controller until a save, which first registers the styles that need it with the gateway and then
 * writes the event document. Tests therefore look at three places: the controller's state, the
 * number of registrations the gateway saw, and the document on disk. The end of the screen shows
 * as a finished signal when editing and as a dashboard when creating.
 */
#include "ai/ai_digests.h"
#include "ai/ai_template_library.h"
#include "ai_setup_fixture.h"
#include "support/test_support.h"
#include "ui/ai_setup/ai_image_setup_controller.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace glimmora;

using Mode = AiImageSetupController::Mode;

namespace {

// Both messages are compared word for word with what the controller returns, so a change of
// wording there has to be made here too.
const QString requiredMessage = QStringLiteral("Style name and prompt are both required.");
const QString limitsMessage =
    QStringLiteral("Style name must be at most 120 characters and prompt at most 4000 characters.");

QString templatePrompt(const QString& id) {
    // The result of the lookup is dereferenced unchecked, so the id must be one the library knows.
    return AiTemplateLibrary::findTemplate(id)->prompt;
}

EventAiStyle custom(const QString& id, const QString& name, const QString& prompt) {
    // No template id is set, and that is what makes a style a custom one for the controller.
    return EventAiStyle(EventAiStyle::Fields{.id = id, .name = name, .prompt = prompt});
}

EventAiStyle fromTemplate(const QString& id, const QString& templateId,
                          std::optional<QString> prompt = std::nullopt) {
    // Without a prompt the style is an unedited template; with one it counts as edited. The
    // template is looked up only when no prompt is given, so a test can also name a template that
    // does not exist.
    return EventAiStyle(
        EventAiStyle::Fields{.id = id,
                             .name = QStringLiteral("Style ") + id,
                             .prompt = prompt ? *prompt : templatePrompt(templateId),
                             .templateId = templateId});
}

EventAiStyle registered(const EventAiStyle& style, const QString& reference = "ref-1") {
    // The hash is made from the style's own prompt, so the registration fits the text. The
    // reference can be replaced, for example by an empty one, to build a registration that does
    // not count.
    return style.copyWith({.gatewayStyleRef = reference,
                           .gatewayPromptHash = aiPromptHash(style.prompt()),
                           .gatewayRevision = 3});
}

} // namespace

// Lets a style be stored in a QVariant, which is how test data columns carry their values.
Q_DECLARE_METATYPE(glimmora::EventAiStyle)

class TestAiImageSetupController : public QObject {
    Q_OBJECT

    std::unique_ptr<AiSetupFixture> m_fixture;

    std::unique_ptr<AiImageSetupController> controllerFor(const EventModel& event,
                                                          Mode mode = Mode::Editing) {
        // The controller uses the fixture's services and must go before the fixture does.
        // Controllers held by a test function are gone when it returns, and cleanup runs after
        // that.
        return std::make_unique<AiImageSetupController>(event, m_fixture->services(), mode);
    }

private slots:
    void init() {
        // Runs before each data row as well as each test, so registrations and dashboards are
        // counted from zero in every row.
        m_fixture = std::make_unique<AiSetupFixture>();
        QVERIFY(m_fixture->start());
    }
    void cleanup() { m_fixture.reset(); }

    // The switch needs a style; the first style switches AI on, the last delete switches it off.
    void firstAddSwitchesAiOnLastDeleteOff_data() {
        QTest::addColumn<bool>("fromTemplate");
        QTest::newRow("template") << true;
        QTest::newRow("custom") << false;
    }
    void firstAddSwitchesAiOnLastDeleteOff() {
        QFETCH(bool, fromTemplate);
        auto controller = controllerFor(m_fixture->newEvent());
        QVERIFY(!controller->aiEnabled());
        QVERIFY(!controller->canSwitchAi());
        // Refusal is reported by the return value, and the state must be unchanged after it.
        QVERIFY(!controller->setAiEnabled(true));
        QVERIFY(!controller->aiEnabled());

        QVERIFY(fromTemplate ? controller->addTemplate(QStringLiteral("astronaut"))
                             : controller->addCustomStyle(QStringLiteral("Pilot"),
                                                          QStringLiteral("A pilot.")));
        QVERIFY(controller->aiEnabled());
        QVERIFY(controller->canSwitchAi());
        // Switching off by hand keeps the style in the list; only the flag changes.
        QVERIFY(controller->setAiEnabled(false));
        QVERIFY(!controller->aiEnabled());
        // Adding another switches AI back on.
        QVERIFY(controller->addTemplate(QStringLiteral("chef")));
        QVERIFY(controller->aiEnabled());

        // The id is copied because it is used again at the end, to show that deleting a style that
        // is already gone is refused.
        const QString first = controller->styles().at(0).id();
        QVERIFY(controller->deleteStyle(first));
        // One style is left after the first delete, so AI stays on. The next delete empties the
        // list and takes the switch with it.
        QVERIFY(controller->aiEnabled());
        QVERIFY(controller->deleteStyle(controller->styles().at(0).id()));
        QVERIFY(controller->styles().isEmpty());
        QVERIFY(!controller->aiEnabled());
        QVERIFY(!controller->canSwitchAi());
        QVERIFY(!controller->deleteStyle(first));
    }

    // Switched-on AI without a gateway on the server is warned about; settings that attach one
    // (without waiting for it, as the dialog does) end the warning.
    void warnsWhileNoGatewayIsSet() {
        // A copy of the services, in which the callback that opens the settings is replaced by one
        // that attaches the gateway at once.
        AiSetupServices services = m_fixture->services();
        ServerThread* server = services.server;
        int shown = 0;
        services.openAiGatewaySettings = [this, server, &shown]() -> QCoro::Task<> {
            ++shown;
            // The address is copied into the lambda below. The call is not waited for, so the
            // lambda may run after this function's locals are gone.
            const QUrl url = m_fixture->gateway().url();
            server->call([url](LocalEventServer& events) {
                events.configureAiGateway(
                    std::make_shared<AiGatewayClient>(url, AiGatewayTimeouts{},
                                                      test::DevGatewayFixture::trusted()),
                    test::DevGatewayFixture::credentials());
            });
            // Nothing is awaited here, but the co_return makes the lambda a coroutine that yields
            // the task the caller expects.
            co_return;
        };
        AiImageSetupController controller(m_fixture->newEvent(), services, Mode::Editing);
        test::wait(controller.checkAiGateway());
        QVERIFY(controller.addTemplate(QStringLiteral("astronaut")));
        // The fixture's server has the development gateway.
        QVERIFY(!controller.showsAiGatewayWarning());

        // Two null pointers take the gateway and its credentials away. The call is waited for, so
        // the check that follows finds the server without them.
        test::wait(server->call(
            [](LocalEventServer& events) { events.configureAiGateway(nullptr, nullptr); }));
        test::wait(controller.checkAiGateway());
        QVERIFY(controller.showsAiGatewayWarning());
        // The warning depends on the AI switch as well: with AI off it disappears, and switching
        // on brings it back without another check.
        QVERIFY(controller.setAiEnabled(false));
        QVERIFY(!controller.showsAiGatewayWarning());
        QVERIFY(controller.setAiEnabled(true));
        QVERIFY(controller.showsAiGatewayWarning());

        // No check is made by the test afterwards. Opening the settings has to refresh the
        // controller's knowledge of the gateway by itself.
        test::wait(controller.openAiGatewaySettings());
        QCOMPARE(shown, 1);
        QVERIFY(!controller.showsAiGatewayWarning());
    }

    void templateStyleTakesTheTemplate() {
        auto controller = controllerFor(m_fixture->newEvent());
        QVERIFY(controller->addTemplate(QStringLiteral("formula_racer")));
        const EventAiStyle& style = controller->styles().at(0);
        // Compared with the library's entry instead of fixed text, so rewording a template does
        // not break the test.
        const AiTemplateDefinition* racer =
            AiTemplateLibrary::findTemplate(QStringLiteral("formula_racer"));
        QCOMPARE(style.name(), racer->title);
        QCOMPARE(style.prompt(), racer->prompt);
        QCOMPARE(style.templateId(), std::optional<QString>(racer->id));
        QVERIFY(style.enabled());
        // Adding a template does not register it, yet the label below asks for no sync, because an
        // unedited template needs no registration.
        QVERIFY(!style.gatewayStyleRef() && !style.gatewayPromptHash() && !style.gatewayRevision());
        QCOMPARE(AiImageSetupController::styleLabel(style), QStringLiteral("BUILT-IN TEMPLATE"));
        QVERIFY(!controller->addTemplate(QStringLiteral("no_such_template")));
    }

    // A template in use is refused until its style is deleted; an edited copy still counts.
    void alreadyAddedUntilDeleted() {
        auto controller = controllerFor(m_fixture->newEvent());
        const QString racer = QStringLiteral("formula_racer");
        QVERIFY(!controller->isTemplateAdded(racer));
        QVERIFY(controller->addTemplate(racer));
        QVERIFY(controller->isTemplateAdded(racer));
        QVERIFY(!controller->addTemplate(racer));
        QCOMPARE(controller->styles().size(), 1);

        const QString id = controller->styles().at(0).id();
        // Both name and prompt are changed, so the template can be recognised by nothing but the
        // template id the style keeps.
        QVERIFY(controller->editStyle(id, QStringLiteral("My racer"), QStringLiteral("Faster.")));
        QVERIFY(controller->isTemplateAdded(racer));
        QVERIFY(!controller->addTemplate(racer));

        QVERIFY(controller->deleteStyle(id));
        QVERIFY(!controller->isTemplateAdded(racer));
        // Deleting frees the template for use again, and the list holds one style as before.
        QVERIFY(controller->addTemplate(racer));
        QCOMPARE(controller->styles().size(), 1);
    }

    void editorLimits_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("error");
        const QString prompt = QStringLiteral("A prompt.");
        // This character lies outside the basic plane and takes two UTF-16 units in a QString. The
        // limits count units, not visible characters.
        const QString emoji = QStringLiteral("\U0001F680");
        QTest::newRow("name 120") << QString(120, 'n') << prompt << QString();
        QTest::newRow("name 121") << QString(121, 'n') << prompt << limitsMessage;
        QTest::newRow("prompt 4000") << "Name" << QString(4000, 'p') << QString();
        QTest::newRow("prompt 4001") << "Name" << QString(4001, 'p') << limitsMessage;
        // 60 times 2 units is exactly 120 and passes; the extra letter in the next row makes 121
        // and fails.
        QTest::newRow("60 emoji are 120 units") << emoji.repeated(60) << prompt << QString();
        QTest::newRow("60 emoji and a letter")
            << emoji.repeated(60) + "a" << prompt << limitsMessage;
        // The same edge for the prompt: 2000 times 2 units is 4000, and one letter more is
        // refused.
        QTest::newRow("2000 emoji prompt") << "Name" << emoji.repeated(2000) << QString();
        QTest::newRow("2000 emoji and a letter prompt")
            << "Name" << emoji.repeated(2000) + "a" << limitsMessage;
        // The name has 2 + 120 + 1 = 123 units as typed but 120 once trimmed. It passes, so
        // trimming must come before counting.
        QTest::newRow("blanks around count for nothing") << "  " + QString(120, 'n') + "\n"
                                                         << "\t" + prompt + "  " << QString();
        QTest::newRow("blank name") << " \t " << prompt << requiredMessage;
        QTest::newRow("blank prompt") << "Name"
                                      << "\n\n  " << requiredMessage;
        QTest::newRow("both empty") << ""
                                    << "" << requiredMessage;
        // Both rules are broken here. The message about missing fields wins over the one about
        // length.
        QTest::newRow("blank name, long prompt") << " " << QString(4001, 'p') << requiredMessage;
    }
    void editorLimits() {
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        QFETCH(QString, error);
        // No error comes back as an empty optional, which is turned into an empty string to match
        // the data column.
        QCOMPARE(AiImageSetupController::editorError(name, prompt).value_or(QString()), error);

        auto controller = controllerFor(m_fixture->newEvent());
        // The same input goes through the method that adds a style, so the check and the adding
        // cannot drift apart.
        QCOMPARE(controller->addCustomStyle(name, prompt), error.isEmpty());
        if (error.isEmpty()) {
            const EventAiStyle& style = controller->styles().at(0);
            // The stored texts are the trimmed ones, not what was typed.
            QCOMPARE(style.name(), name.trimmed());
            QCOMPARE(style.prompt(), prompt.trimmed());
            QVERIFY(!style.templateId());
            QVERIFY(style.enabled());
        } else {
            // A refused style must not leave a partial entry in the list.
            QVERIFY(controller->styles().isEmpty());
        }
    }

    void styleLabel_data() {
        QTest::addColumn<EventAiStyle>("style");
        QTest::addColumn<QString>("label");
        const QString racer = QStringLiteral("formula_racer");
        const QString edited = QStringLiteral("A racer in the rain.");
        QTest::newRow("unedited template") << fromTemplate("a", racer) << "BUILT-IN TEMPLATE";
        // A line break at the end does not count as an edit, although the two strings differ.
        QTest::newRow("template with a trailing line break")
            << fromTemplate("a", racer, templatePrompt(racer) + "\n") << "BUILT-IN TEMPLATE";
        QTest::newRow("edited template")
            << fromTemplate("a", racer, edited) << "EDITED TEMPLATE · SYNC REQUIRED";
        // With a registration that fits its prompt, an edited template carries the same label as
        // an unedited one.
        QTest::newRow("edited template, registered")
            << registered(fromTemplate("a", racer, edited)) << "BUILT-IN TEMPLATE";
        // There is no template text to compare with, so the style is treated as edited and needs a
        // sync.
        QTest::newRow("unknown template")
            << fromTemplate("a", "gone", edited) << "EDITED TEMPLATE · SYNC REQUIRED";
        QTest::newRow("custom") << custom("a", "Pilot", edited) << "CUSTOM STYLE · SYNC REQUIRED";
        QTest::newRow("custom, registered")
            << registered(custom("a", "Pilot", edited)) << "CUSTOM STYLE · SYNCED";
        // The hash and revision are set in this row, but an empty reference counts as not
        // registered.
        QTest::newRow("custom, empty reference")
            << registered(custom("a", "Pilot", edited), QString())
            << "CUSTOM STYLE · SYNC REQUIRED";
    }
    void styleLabel() {
        QFETCH(EventAiStyle, style);
        QFETCH(QString, label);
        QCOMPARE(AiImageSetupController::styleLabel(style), label);
    }

    // Saving the editor drops the registration even without a change; the rest stays.
    void editClearsTheRegistration() {
        const EventAiStyle pilot = registered(custom("s1", "Pilot", "A pilot."));
        // The second style starts switched off and stays untouched by the edit of the first, which
        // makes it a clean base for the comparison further down.
        const EventAiStyle off = custom("s2", "Off", "Not used.").copyWith({.enabled = false});
        auto controller = controllerFor(m_fixture->newEvent(EventAiSettings(true, {pilot, off})));
        QCOMPARE(AiImageSetupController::styleLabel(controller->styles().at(0)),
                 QStringLiteral("CUSTOM STYLE · SYNCED"));
        // After trimming, name and prompt are the same as before, so this is a save without a
        // change.
        QVERIFY(controller->editStyle("s1", " Pilot ", "A pilot."));
        const EventAiStyle& edited = controller->styles().at(0);
        QCOMPARE(edited.id(), QStringLiteral("s1"));
        QCOMPARE(edited.name(), QStringLiteral("Pilot"));
        QVERIFY(edited.enabled());
        QVERIFY(!edited.gatewayStyleRef() && !edited.gatewayPromptHash() &&
                !edited.gatewayRevision());
        QCOMPARE(AiImageSetupController::styleLabel(edited),
                 QStringLiteral("CUSTOM STYLE · SYNC REQUIRED"));
        // A blank prompt and an unknown id are both refused, the first by the same rule as in
        // adding.
        QVERIFY(!controller->editStyle("s1", "Pilot", " "));
        QVERIFY(!controller->editStyle("missing", "Pilot", "A pilot."));

        // The switch replaces the style by a copy with the new flag only.
        QVERIFY(controller->setStyleEnabled("s2", true));
        // The whole style is compared with the expected copy, so any other field that changed
        // would fail the test.
        QCOMPARE(controller->styles().at(1), off.copyWith({.enabled = true}));
        QCOMPARE(controller->styles().size(), 2);
    }

    // New ids follow the clock in microseconds and never repeat, even when made in a burst.
    void newIdsAreUnique() {
        auto controller = controllerFor(m_fixture->newEvent());
        // The first group is the time in microseconds, the second a number of one to four digits.
        const QRegularExpression shape(QStringLiteral("^ai_(\\d+)_(\\d{1,4})$"));
        // Milliseconds times 1000 gives microseconds with the last three digits at zero: 5123 ms
        // becomes 5123000. The value is rounded down, so ids made from now on cannot lie below it.
        const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
        // Going through the whole library adds many styles within a very short time, where ids
        // taken from the clock alone could repeat.
        for (const AiTemplateDefinition& definition : AiTemplateLibrary::templates()) {
            QVERIFY(controller->addTemplate(definition.id));
        }
        for (int i = 0; i < 30; ++i) {
            QVERIFY(controller->addCustomStyle(QStringLiteral("Style %1").arg(i), "Prompt"));
        }
        QSet<QString> ids;
        for (const EventAiStyle& style : controller->styles()) {
            const QRegularExpressionMatch match = shape.match(style.id());
            QVERIFY2(match.hasMatch(), qPrintable(style.id()));
            QVERIFY(match.captured(1).toLongLong() >= before);
            QVERIFY(match.captured(2).toInt() < 10000);
            ids.insert(style.id());
        }
        // A set drops duplicates, so a repeated id would lower the count. Of the 50, 30 are the
        // custom styles above and 20 the library's templates; the number has to follow when a
        // template is added or removed.
        QCOMPARE(ids.size(), 50);
    }

    // Nothing to register: AI off, or only unedited templates. The styles are written as they are.
    void saveWithoutRegistration_data() {
        QTest::addColumn<bool>("aiEnabled");
        QTest::addColumn<QList<EventAiStyle>>("styles");
        // Both styles would need registering if AI were on, so the first row shows that the switch
        // alone decides.
        const QList<EventAiStyle> customs{custom("s1", "Pilot", "A pilot."),
                                          fromTemplate("s2", "chef", "An edited chef.")};
        QTest::newRow("AI off") << false << customs;
        QTest::newRow("unedited templates")
            << true << QList<EventAiStyle>{fromTemplate("s1", "chef"), fromTemplate("s2", "gamer")};
        // AI is on in this row, but a custom style that is switched off is not registered.
        QTest::newRow("custom style switched off")
            << true
            << QList<EventAiStyle>{custom("s1", "Pilot", "A pilot.").copyWith({.enabled = false})};
    }
    void saveWithoutRegistration() {
        QFETCH(bool, aiEnabled);
        QFETCH(QList<EventAiStyle>, styles);
        const EventModel event = m_fixture->newEvent(EventAiSettings(aiEnabled, styles));
        auto controller = controllerFor(event);
        // The spy has to be in place before the save, or the signal would be missed.
        QSignalSpy finished(controller.get(), &AiImageSetupController::finished);
        QVERIFY(test::wait(controller->save()));
        QCOMPARE(m_fixture->registrations(), 0);
        QCOMPARE(finished.size(), 1);
        // The signal carries an optional event: the saved one after a save, none when the screen
        // is left by going back.
        const auto saved = finished.at(0).at(0).value<std::optional<EventModel>>();
        QVERIFY(saved);
        QCOMPARE(saved->ai(), EventAiSettings(aiEnabled, styles));
        // Read again from the event folder, so the check covers what was written and not just what
        // the controller holds.
        const EventModel stored = test::wait(EventStorage::loadEvent(event.eventFolderPath()));
        QCOMPARE(stored.ai(), EventAiSettings(aiEnabled, styles));
        // Not strictly later, because the save may fall into the same clock tick as the creation
        // of the event.
        QVERIFY(stored.updatedAt().wallClock() >= event.updatedAt().wallClock());
        // The controller is in editing mode, where the result is handed back and no dashboard
        // opens.
        QCOMPARE(m_fixture->dashboardsShown(), 0);
    }

    // A custom style is registered and stored with its reference; creating goes on to the
    // dashboard of the saved event instead of handing it back.
    void saveRegistersAndContinues() {
        const EventModel event = m_fixture->newEvent();
        auto controller = controllerFor(event, Mode::Creating);
        QSignalSpy finished(controller.get(), &AiImageSetupController::finished);
        // In creating mode there is no way back, neither offered nor carried out.
        QVERIFY(!controller->canGoBack());
        QVERIFY(!controller->goBack());
        QVERIFY(controller->addCustomStyle("Pilot", "A pilot in the clouds."));
        QVERIFY(controller->addTemplate("chef"));
        QVERIFY(test::wait(controller->save()));
        // Two styles were added but one registration was made: the unedited template is left out.
        QCOMPARE(m_fixture->registrations(), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(m_fixture->dashboardsShown(), 1);
        const EventModel stored = test::wait(EventStorage::loadEvent(event.eventFolderPath()));
        // The dashboard must be given the event with the new references, as stored, and not the
        // one the screen was opened with.
        QCOMPARE(m_fixture->dashboardEvent()->ai(), stored.ai());
        QVERIFY(stored.ai().enabled());
        const EventAiStyle& pilot = stored.ai().styles().at(0);
        QVERIFY(pilot.gatewayStyleRef() && !pilot.gatewayStyleRef()->isEmpty());
        // The hash ties the reference to the prompt it was registered for, so it has to match the
        // prompt stored beside it.
        QCOMPARE(pilot.gatewayPromptHash(), std::optional(aiPromptHash(pilot.prompt())));
        QCOMPARE(AiImageSetupController::styleLabel(pilot),
                 QStringLiteral("CUSTOM STYLE · SYNCED"));
        QVERIFY(!stored.ai().styles().at(1).gatewayStyleRef());
    }

    // The gateway refuses: the file stays byte for byte, the notice tells why, the list stays
    // with its edits and a second SAVE goes through once the gateway works again.
    void failedRegistrationKeepsTheFile() {
        const EventModel event =
            m_fixture->newEvent(EventAiSettings(true, {fromTemplate("s1", "chef")}));
        // The document is read before the controller exists, to have its exact bytes for the
        // comparison after the failed save.
        const QByteArray before = test::readFile(AiSetupFixture::documentPath(event));
        // From here on the gateway answers with status 500 and an error text that must not reach
        // the operator.
        m_fixture->gateway().gateway->setMisbehaviour({.mode = DevGatewayMisbehaviour::Mode::Status,
                                                       .status = 500,
                                                       .code = "BROKEN",
                                                       .error = "Internal details"});
        auto controller = controllerFor(event);
        QSignalSpy finished(controller.get(), &AiImageSetupController::finished);
        // The quotation marks in the name must appear in the message unchanged, without escaping.
        QVERIFY(controller->addCustomStyle("Night \"Owl\"", "An owl at night."));
        QVERIFY(!test::wait(controller->save()));

        // The refused attempt is counted too, which is why the count is 2 after the second save.
        QCOMPARE(m_fixture->registrations(), 1);
        QCOMPARE(test::readFile(AiSetupFixture::documentPath(event)), before);
        QCOMPARE(controller->saveProblem(),
                 QStringLiteral("Could not save AI setup: Bad state: Could not synchronise "
                                "\"Night \"Owl\"\". Check this PC's internet connection and the AI "
                                "Gateway account key, then try again."));
        QVERIFY(!controller->saveProblem().contains("Internal details"));
        QVERIFY(controller->canGoOnWithoutRegistering());
        QCOMPARE(finished.size(), 0);
        // A failed save has to release the lock, or neither editing nor a second SAVE would be
        // possible.
        QVERIFY(!controller->isSaving());
        QCOMPARE(controller->styles().size(), 2);
        QCOMPARE(controller->styles().at(1).name(), QStringLiteral("Night \"Owl\""));

        // A default value ends the misbehaviour, and the gateway answers normally again.
        m_fixture->gateway().gateway->setMisbehaviour({});
        QVERIFY(test::wait(controller->save()));
        // A save that succeeds clears the problem left by the earlier one.
        QVERIFY(controller->saveProblem().isEmpty());
        QCOMPARE(m_fixture->registrations(), 2);
        QCOMPARE(finished.size(), 1);
        QVERIFY(test::readFile(AiSetupFixture::documentPath(event)) != before);
    }

    // No gateway, or one without a credential, cannot register: SAVE asks nothing of it and
    // stops with a reason that stays, and the operator still goes on, keeping the styles
    // unregistered or switching AI off, in either mode.
    void withoutAGatewayTheOperatorStillGoesOn_data() {
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("continueWithoutAi");
        QTest::addColumn<int>("mode");
        // Two modes with three rows each give six rows. The mode is kept as an int in the data and
        // cast back in the test.
        for (const Mode mode : {Mode::Editing, Mode::Creating}) {
            const char* name = mode == Mode::Editing ? "editing" : "creating";
            QTest::addRow("no gateway, save unregistered, %s", name) << false << false << int(mode);
            QTest::addRow("no credential, save unregistered, %s", name)
                << true << false << int(mode);
            QTest::addRow("no gateway, continue without AI, %s", name)
                << false << true << int(mode);
        }
    }
    void withoutAGatewayTheOperatorStillGoesOn() {
        QFETCH(bool, client);
        QFETCH(bool, continueWithoutAi);
        QFETCH(int, mode);
        AiSetupServices services = m_fixture->services();
        const QUrl url = m_fixture->gateway().url();
        // Waited for, so the server is already without a usable gateway when the controller is
        // made. In the credential rows there is a client, but its provider answers with no
        // credential.
        test::wait(services.server->call([client, url](LocalEventServer& events) {
            events.configureAiGateway(
                client ? std::make_shared<AiGatewayClient>(url, AiGatewayTimeouts{},
                                                           test::DevGatewayFixture::trusted())
                       : nullptr,
                client ? std::make_shared<test::FixedCredentialProvider>(std::nullopt) : nullptr);
        }));
        const EventModel event = m_fixture->newEvent();
        const QByteArray before = test::readFile(AiSetupFixture::documentPath(event));
        // Made directly and not through the helper, to pass in the services object whose server
        // was changed above.
        AiImageSetupController controller(event, services, Mode(mode));
        QSignalSpy finished(&controller, &AiImageSetupController::finished);
        // The way around registering is offered only after a SAVE has run into the problem, not
        // from the start.
        QVERIFY(!controller.canGoOnWithoutRegistering());
        QVERIFY(controller.addCustomStyle("Pilot", "A pilot."));
        QVERIFY(controller.addTemplate("chef"));

        QVERIFY(!test::wait(controller.save()));
        // No request reached the gateway, in contrast to a gateway that refuses, where the attempt
        // is counted.
        QCOMPARE(m_fixture->registrations(), 0);
        QCOMPARE(test::readFile(AiSetupFixture::documentPath(event)), before);
        // The message names Pilot alone, because the unedited chef template would not have to be
        // registered.
        QCOMPARE(
            controller.saveProblem(),
            QStringLiteral("No AI Gateway is set up on this PC, so \"Pilot\" cannot be "
                           "registered yet. Save without registering and a later SAVE "
                           "registers it once the gateway is set up, or continue without AI."));
        QVERIFY(controller.showsAiGatewayWarning());
        QVERIFY(controller.canGoOnWithoutRegistering());
        QVERIFY(!controller.isSaving());

        // Either way out has to report success and write the event without asking the gateway.
        QVERIFY(test::wait(continueWithoutAi ? controller.continueWithoutAi()
                                             : controller.saveUnregistered()));
        QVERIFY(controller.saveProblem().isEmpty());
        QCOMPARE(m_fixture->registrations(), 0);
        const EventModel stored = test::wait(EventStorage::loadEvent(event.eventFolderPath()));
        // Continuing without AI stores the event with AI off, while saving unregistered leaves it
        // on. Both keep the two styles.
        QCOMPARE(stored.ai().enabled(), !continueWithoutAi);
        QCOMPARE(stored.ai().styles().size(), 2);
        // Pilot is stored as still needing a sync, which lets a later SAVE find and register it.
        QVERIFY(AiImageSetupController::needsSync(stored.ai().styles().at(0)));
        // Exactly one of the two endings happens: a dashboard when creating, a finished signal
        // when editing.
        QCOMPARE(m_fixture->dashboardsShown(), Mode(mode) == Mode::Creating ? 1 : 0);
        QCOMPARE(finished.size(), Mode(mode) == Mode::Editing ? 1 : 0);
    }

    // A second SAVE while the first waits for the gateway does nothing: one registration, one
    // write, one result. Meanwhile the screen cannot be left nor its list changed.
    void saveRunsOnceAndLocksTheScreen() {
        const EventModel event = m_fixture->newEvent(EventAiSettings(
            true, {custom("s1", "Pilot", "A pilot."), fromTemplate("s2", "gamer")}));
        const QString document = AiSetupFixture::documentPath(event);
        const QByteArray before = test::readFile(document);
        // The delay keeps the first save waiting for the gateway while the checks below run, so
        // they must all fit into these 600 ms.
        m_fixture->gateway().gateway->setMisbehaviour({.delayMs = 600});
        auto controller = controllerFor(event);
        QSignalSpy finished(controller.get(), &AiImageSetupController::finished);
        QVERIFY(controller->canGoBack());

        bool firstSaved = false;
        // Starts the save without waiting for it. The coroutine runs up to its first suspension at
        // once, so isSaving can be checked on the very next line.
        QCoro::connect(controller->save(), controller.get(),
                       [&firstSaved](bool saved) { firstSaved = saved; });
        QVERIFY(controller->isSaving());
        // The second call ends with false straight away; it does not join the first save or wait
        // for its result.
        QVERIFY(!test::wait(controller->save()));
        QVERIFY(!controller->canGoBack());
        QVERIFY(!controller->goBack());
        QVERIFY(!controller->canEdit());
        QVERIFY(!controller->canSwitchAi());
        // Each method has to refuse by itself, even if the screen did not disable its button.
        QVERIFY(!controller->setAiEnabled(false));
        QVERIFY(!controller->addTemplate("chef"));
        QVERIFY(!controller->addCustomStyle("Late", "Too late."));
        QVERIFY(!controller->editStyle("s1", "Late", "Too late."));
        QVERIFY(!controller->setStyleEnabled("s1", false));
        QVERIFY(!controller->deleteStyle("s2"));
        // The document stays untouched while the gateway's answer is awaited, so a registration
        // that fails has nothing to undo.
        QCOMPARE(test::readFile(document), before);

        // Runs the event loop until the callback of the first save has set the flag.
        QTRY_VERIFY_WITH_TIMEOUT(firstSaved, 20000);
        QCOMPARE(m_fixture->registrations(), 1);
        QCOMPARE(finished.size(), 1);
        // One write: the backup the writer keeps is the document from before the save, not
        // that of an earlier write of the same save.
        QCOMPARE(test::readFile(document + ".bak"), before);
        QVERIFY(test::readFile(document) != before);
        // The screen is leaving: the flag stays.
        QVERIFY(controller->isSaving());
        const EventModel stored = test::wait(EventStorage::loadEvent(event.eventFolderPath()));
        QCOMPARE(stored.ai().styles().size(), 2);
        // The stored style carries its reference, although the file was written just once:
        // registration comes before writing.
        QVERIFY(stored.ai().styles().at(0).gatewayStyleRef());
    }

    void backHandsBackNothing() {
        auto controller = controllerFor(m_fixture->newEvent());
        QSignalSpy finished(controller.get(), &AiImageSetupController::finished);
        // Adds an unsaved change first, to show that going back hands over nothing even then.
        QVERIFY(controller->addTemplate("chef"));
        QVERIFY(controller->goBack());
        QCOMPARE(finished.size(), 1);
        QVERIFY(!finished.at(0).at(0).value<std::optional<EventModel>>());
    }

    // The screen goes while the gateway works: the save still ends, nothing touches it.
    void screenGoneDuringSave() {
        const EventModel event = m_fixture->newEvent();
        // Long enough for the controller to be destroyed while its registration is still under
        // way.
        m_fixture->gateway().gateway->setMisbehaviour({.delayMs = 300});
        auto controller = controllerFor(event, Mode::Creating);
        QVERIFY(controller->addCustomStyle("Pilot", "A pilot."));
        bool done = false;
        // The callback is tied to this object and not to the controller. QCoro::connect drops a
        // callback whose context object is gone, so with the controller as context the flag would
        // never be set.
        QObject anchor;
        QCoro::connect(controller->save(), &anchor, [&done](bool) { done = true; });
        // Destroys the controller in the middle of its own save; the coroutine must not use it
        // after resuming.
        controller.reset();
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        // In creating mode a finished save would open the dashboard. With the screen gone it must
        // not appear.
        QCOMPARE(m_fixture->dashboardsShown(), 0);
    }
};

// Unlike the guiless main, this one creates an application object with GUI support, so the test
// needs a Qt platform plugin to run.
QTEST_MAIN(TestAiImageSetupController)
#include "test_ai_image_setup_controller.moc"
