/*
 * Drives the AI image setup page with clicks, key presses and direct calls, and checks what a user
 * would see as well as what the controller, the signals and the fixture's counters record. A test
 * builds an event, usually opens it through pageFor, acts on the page, and waits with the QTRY
 * macros wherever the result arrives through the event loop. Event, services, server and gateway
 * come from a fixture that is rebuilt for every test, so counts can be compared with absolute
 * numbers. Two tests take the gateway away from the running server before the page opens. The
 * screenshots compare nothing with a stored picture; they are written out for people.
 */
#include "ai/ai_template_library.h"
#include "ai_setup_fixture.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/ai_setup/ai_image_setup_page.h"
#include "ui/ai_setup/ai_style_card.h"
#include "ui/ai_setup/ai_style_delete_dialog.h"
#include "ui/ai_setup/ai_style_editor_dialog.h"
#include "ui/ai_setup/ai_template_chooser_dialog.h"
#include "ui/ai_setup/ai_template_tile.h"
#include "ui/ai_setup/clamped_text.h"
#include "ui/kit/back_button.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace glimmora;

using Mode = AiImageSetupPage::Mode;

namespace {

// Sets neither a template id nor any gateway field. Saving such a style has to register it first,
// which is what the save tests count on when they expect one registration or a refused one.
EventAiStyle custom(const QString& id, const QString& name, const QString& prompt,
                    bool enabled = true) {
    return EventAiStyle(
        EventAiStyle::Fields{.id = id, .name = name, .prompt = prompt, .enabled = enabled});
}

// templateId must be one the library knows, because the definition found is read straight away.
// Title and prompt are taken over unchanged, so the style counts as an unedited template.
EventAiStyle fromTemplate(const QString& id, const QString& templateId) {
    const AiTemplateDefinition* found = AiTemplateLibrary::findTemplate(templateId);
    return EventAiStyle(EventAiStyle::Fields{
        .id = id, .name = found->title, .prompt = found->prompt, .templateId = templateId});
}

// A mixed list for the screenshots: templates, an edited one, a synced custom style, a disabled
// style and a long name and prompt.
QList<EventAiStyle> showcaseStyles() {
    QList<EventAiStyle> styles{fromTemplate("s1", "astronaut"),
                               fromTemplate("s2", "formula_racer")};
    // Differs from the library in its prompt alone. The screenshots open this style in the editor
    // by its id, s3.
    styles.append(fromTemplate("s3", "chef")
                      .copyWith({.prompt = QStringLiteral("A chef in a busy kitchen, steam and "
                                                          "copper pans, warm light.")}));
    // The three gateway fields are set together, as for a style that has been registered already.
    // The tests using this list never press the page's save button, so the values are not sent
    // anywhere.
    styles.append(custom("s4", "Neon Noir Detective", "A rain-soaked city at night.")
                      .copyWith({.gatewayStyleRef = QStringLiteral("ref-4"),
                                 .gatewayPromptHash = QStringLiteral("hash"),
                                 .gatewayRevision = 1}));
    styles.append(custom("s5", "Vintage Postcard", "A faded 1960s seaside postcard.", false));
    // Must stay sixth in the list: breakpoints() reads it as card 5 to check cut-off text. The
    // sentence has 84 characters, so eight repeats give 672, well below the editor's limit of 4000
    // but too long for a card.
    styles.append(custom("s6",
                         "An extraordinarily long custom style name that cannot fit on a card",
                         QStringLiteral("Turn the guest into a character of an old oil painting, "
                                        "with visible brush strokes. ")
                             .repeated(8)));
    return styles;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared; a slot ending in _data supplies the rows for its namesake. The helpers above the slots
// section are therefore not run as tests. Pages are locals of the tests and are gone before
// cleanup() releases the fixture whose services they use.
class TestAiImageSetupPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AiSetupFixture> m_fixture;

    // Returns null when the window does not appear. QVERIFY cannot be used here, since it leaves a
    // failing function with a plain return and this one returns a value, so callers must check the
    // pointer themselves before using it.
    std::unique_ptr<AiImageSetupPage> pageFor(const EventModel& event, Mode mode = Mode::Editing,
                                              int width = 1180) {
        auto page = std::make_unique<AiImageSetupPage>(event, m_fixture->services(), mode);
        // The size is set before showing, so that the first layout already happens at the width
        // under test.
        page->resize(width, 900);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get())) {
            return nullptr;
        }
        return page;
    }

    // A failing QVERIFY leaves this function but not the caller: the test is marked as failed and
    // still runs on to its next step. grab() draws the given widget with its children, so a dialog
    // that is a window of its own has to be passed in by itself.
    static void saveShot(QWidget* widget, const QString& name) {
        const QString path = QDir(test::screenshotFolder()).filePath(name + ".png");
        QVERIFY(widget->grab().save(path));
        qInfo().noquote() << "Screenshot:" << path;
    }

private slots:
    // Runs once before all tests. The theme applies to the whole application, so later colour and
    // size checks see the same look.
    void initTestCase() { Theme::apply(*qApp); }
    // Runs before every test and again before every data row. If the fixture does not start, Qt
    // Test skips that test instead of running it without a server.
    void init() {
        m_fixture = std::make_unique<AiSetupFixture>();
        QVERIFY(m_fixture->start());
    }
    // Runs after a failed test too, so no server or gateway is left over for the next one.
    void cleanup() { m_fixture.reset(); }

    // Without styles: the empty panel and a switch that cannot be used. A template from the
    // chooser adds a built-in card, switches AI on and reads "Already added" next time.
    void chooserAddsATemplate() {
        auto page = pageFor(m_fixture->newEvent());
        QVERIFY(page);
        QVERIFY(page->showsEmptyPanel());
        QCOMPARE(page->countText(), QStringLiteral("0 SAVED"));
        QVERIFY(!page->aiSwitch()->isEnabled());
        // The click is sent although the switch is disabled, and the controller is asked
        // afterwards: a switch that merely looked disabled would be caught here.
        QTest::mouseClick(page->aiSwitch(), Qt::LeftButton);
        QVERIFY(!page->controller().aiEnabled());

        page->chooseTemplateButton()->click();
        // The chooser is available as soon as click() returns, so the page must open it without a
        // nested event loop. A blocking exec() would hold the test on the line before.
        AiTemplateChooserDialog* chooser = page->templateChooser();
        QVERIFY(chooser);
        QCOMPARE(chooser->tiles().size(), AiTemplateLibrary::templates().size());
        QVERIFY(chooser->width() <= AiTemplateChooserDialog::maxWidth);
        QTest::mouseClick(chooser->tile("astronaut"), Qt::LeftButton);
        // Closing finishes in the event loop, hence the retrying check. The old chooser pointer
        // must not be used after this; it is fetched anew for the second opening.
        QTRY_VERIFY(!page->templateChooser());

        QVERIFY(!page->showsEmptyPanel());
        QCOMPARE(page->countText(), QStringLiteral("1 SAVED"));
        QCOMPARE(page->styleCards().size(), 1);
        QCOMPARE(page->styleCards().at(0)->labelText(), QStringLiteral("BUILT-IN TEMPLATE"));
        QCOMPARE(page->styleCards().at(0)->nameText()->fullText(), QStringLiteral("Astronaut"));
        QVERIFY(page->aiSwitch()->isEnabled());
        QVERIFY(page->aiSwitch()->isChecked());

        page->chooseTemplateButton()->click();
        chooser = page->templateChooser();
        QVERIFY(chooser);
        AiTemplateTile* astronaut = chooser->tile("astronaut");
        QVERIFY(astronaut->isAdded());
        QVERIFY(!astronaut->isEnabled());
        QCOMPARE(astronaut->subtitleText(), QStringLiteral("Already added"));
        // Clicking a tile that is already added must neither close the chooser nor add the style
        // twice; the card count at the end is still 1.
        QTest::mouseClick(astronaut, Qt::LeftButton);
        QVERIFY(page->templateChooser());
        QVERIFY(!chooser->tile("chef")->isAdded());
        QTest::mouseClick(chooser->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->templateChooser());
        QCOMPARE(page->styleCards().size(), 1);
    }

    // Every template's whole title shows on its tile, down to a 1180-pixel window.
    void templateTitlesShowWhole_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1180") << 1180;
        QTest::newRow("1920") << 1920;
    }
    void templateTitlesShowWhole() {
        QFETCH(int, width);
        auto page = pageFor(m_fixture->newEvent(), Mode::Editing, width);
        QVERIFY(page);
        page->openTemplateChooser();
        AiTemplateChooserDialog* chooser = page->templateChooser();
        QVERIFY(chooser);
        // Runs the event loop for a moment so that pending layout work is done before the titles
        // are read.
        QTest::qWait(50);
        for (AiTemplateTile* tile : chooser->tiles()) {
            const AiTemplateDefinition* found = AiTemplateLibrary::findTemplate(tile->templateId());
            // Compares the text as drawn with the library's title, so a title shortened to fit its
            // tile fails.
            QCOMPARE(tile->shownTitle(), found->title);
        }
        chooser->reject();
    }

    // AI on and no gateway on the server: the AI card says so and leads to the settings, which
    // end the warning once they have attached one.
    void noGatewayWarningLeadsToTheSettings() {
        // Works on its own copy of the services, so that the settings callback can be replaced.
        // That is why the page is built by hand here and not through pageFor.
        AiSetupServices services = m_fixture->services();
        ServerThread* server = services.server;
        // Waits until the server has dropped its gateway. Without the wait the page could open
        // while one is still attached.
        test::wait(server->call(
            [](LocalEventServer& events) { events.configureAiGateway(nullptr, nullptr); }));
        // Captured by reference in the callback, so it has to be declared before the page and
        // thereby outlive it.
        int shown = 0;
        const QUrl url = m_fixture->gateway().url();
        // A QCoro task starts at once and this one never suspends, so the counter has already
        // risen when the button's click() returns. The call to the server is not awaited: the
        // gateway gets attached some time later, on the server's side.
        services.openAiGatewaySettings = [server, url, &shown]() -> QCoro::Task<> {
            ++shown;
            server->call([url](LocalEventServer& events) {
                events.configureAiGateway(
                    std::make_shared<AiGatewayClient>(url, AiGatewayTimeouts{},
                                                      test::DevGatewayFixture::trusted()),
                    test::DevGatewayFixture::credentials());
            });
            co_return;
        };
        AiImageSetupPage page(
            m_fixture->newEvent(EventAiSettings(true, {fromTemplate("s1", "astronaut")})), services,
            Mode::Editing);
        page.resize(1180, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The page learns about the missing gateway asynchronously, so the warning may take a
        // while to show.
        QTRY_VERIFY_WITH_TIMEOUT(page.aiGatewayWarning()->isVisible(), 10000);
        QVERIFY(page.aiGatewayButton()->isVisible());
        saveShot(&page, QStringLiteral("ai_setup_no_gateway"));
        page.aiGatewayButton()->click();
        QCOMPARE(shown, 1);
        // The page has to notice the new gateway by itself; the test neither reopens nor refreshes
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(!page.aiGatewayWarning()->isVisible(), 10000);
    }

    // The editor stays open with the message until its texts are acceptable.
    void editorRefusesThenAdds() {
        auto page = pageFor(m_fixture->newEvent());
        QVERIFY(page);
        page->createStyleButton()->click();
        AiStyleEditorDialog* editor = page->styleEditor();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Create Custom Style"));
        QCOMPARE(editor->width(), AiStyleEditorDialog::dialogWidth);
        // Three spaces make the field non-empty but blank, which must count as missing just like
        // an empty name.
        QTest::keyClicks(editor->nameField(), "   ");
        editor->promptField()->setPlainText(QStringLiteral("A pilot."));
        editor->saveButton()->click();
        QCOMPARE(editor->errorText(), QStringLiteral("Style name and prompt are both required."));
        // 121 characters is one more than the 120 allowed, the smallest name that must be refused
        // for its length.
        editor->nameField()->setText(QString(121, 'n'));
        editor->saveButton()->click();
        QCOMPARE(editor->errorText(),
                 QStringLiteral("Style name must be at most 120 characters and prompt at most "
                                "4000 characters."));
        // Neither of the two refused attempts may have left a style behind.
        QVERIFY(page->styleCards().isEmpty());
        // The spaces around the name are removed when saving: nine characters typed, "Pilot"
        // stored.
        editor->nameField()->setText(QStringLiteral("  Pilot  "));
        editor->saveButton()->click();
        QTRY_VERIFY(!page->styleEditor());
        QCOMPARE(page->styleCards().size(), 1);
        QCOMPARE(page->styleCards().at(0)->nameText()->fullText(), QStringLiteral("Pilot"));
        QCOMPARE(page->styleCards().at(0)->labelText(),
                 QStringLiteral("CUSTOM STYLE · SYNC REQUIRED"));
        // Adding the first custom style switches AI on, as adding the first template does.
        QVERIFY(page->controller().aiEnabled());

        // Editing starts from the style's texts; CANCEL changes nothing.
        page->styleCards().at(0)->editButton()->click();
        editor = page->styleEditor();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit AI Style"));
        QCOMPARE(editor->nameField()->text(), QStringLiteral("Pilot"));
        QCOMPARE(editor->promptField()->toPlainText(), QStringLiteral("A pilot."));
        editor->cancelButton()->click();
        QTRY_VERIFY(!page->styleEditor());
    }

    // DELETE asks first; the last style gone brings back the empty panel and switches AI off.
    void deleteAsksFirst() {
        auto page = pageFor(
            m_fixture->newEvent(EventAiSettings(true, {custom("s1", "Pilot", "A pilot.")})));
        QVERIFY(page);
        page->styleCards().at(0)->deleteButton()->click();
        AiStyleDeleteDialog* dialog = page->deleteDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->message(), QStringLiteral("Remove \"Pilot\" from this event? This does "
                                                   "not remove the built-in template from the "
                                                   "library."));
        dialog->cancelButton()->click();
        QTRY_VERIFY(!page->deleteDialog());
        QCOMPARE(page->styleCards().size(), 1);

        // The card and the dialog are fetched again for the second attempt, since the first dialog
        // is gone by now.
        page->styleCards().at(0)->deleteButton()->click();
        page->deleteDialog()->deleteButton()->click();
        QTRY_VERIFY(!page->deleteDialog());
        QVERIFY(page->styleCards().isEmpty());
        QVERIFY(page->showsEmptyPanel());
        QVERIFY(!page->aiSwitch()->isChecked());
        QVERIFY(!page->aiSwitch()->isEnabled());
    }

    // A switched-off style fades to 62% and loses its violet border; on again, it comes back.
    void disabledStyleFades() {
        auto page = pageFor(
            m_fixture->newEvent(EventAiSettings(true, {custom("s1", "Pilot", "A pilot.")})));
        QVERIFY(page);
        // This pointer is kept through both toggles, which works because the card is updated in
        // place; the comparison further down proves that it is still the same object.
        AiStyleCard* card = page->styleCards().at(0);
        QCOMPARE(card->contentOpacity(), 1.0);
        QCOMPARE(card->borderColor(), Theme::color(Theme::accent));
        QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
        // The model changes within the click itself, while the opacity is waited for because it
        // gets to its new value over time.
        QVERIFY(!page->controller().styles().at(0).enabled());
        QCOMPARE(page->styleCards().at(0), card);
        QTRY_COMPARE(card->contentOpacity(), AiStyleCard::disabledOpacity);
        QCOMPARE(card->borderColor(), Theme::overlay(30));
        QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
        QTRY_COMPARE(card->contentOpacity(), 1.0);
    }

    // Each limit belongs to the wider layout: 720 already has two columns and 1120 already three.
    // The margin changes at the first limit alone, from 18 to 28 pixels.
    void breakpoints_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("margin");
        QTest::newRow("narrow") << 700 << 1 << 18;
        QTest::newRow("from 720") << 720 << 2 << 28;
        QTest::newRow("below 1120") << 1100 << 2 << 28;
        QTest::newRow("from 1120") << 1120 << 3 << 28;
    }
    void breakpoints() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, margin);
        auto page = pageFor(m_fixture->newEvent(EventAiSettings(true, showcaseStyles())),
                            Mode::Editing, width);
        QVERIFY(page);
        QCOMPARE(page->columns(), columns);
        QCOMPARE(page->sideMargin(), margin);
        // Cards keep one fixed height whatever their text, so a long prompt has to be cut to the
        // allowed number of lines and not stretch its row.
        for (AiStyleCard* card : page->styleCards()) {
            QCOMPARE(card->height(), AiStyleCard::cardHeight);
            QVERIFY(card->promptText()->shownLines().size() <= AiStyleCard::promptLines);
        }
        // The long prompt must use up all its lines and end in an ellipsis (U+2026), at every
        // width in the table.
        const QStringList lines = page->styleCards().at(5)->promptText()->shownLines();
        QCOMPARE(lines.size(), AiStyleCard::promptLines);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
    }

    // Back and Escape leave an edit with nothing; while a save runs both are refused and the
    // screen cannot be changed; the saved event comes back once.
    void backAndSaveFromTheDashboard() {
        auto page = pageFor(
            m_fixture->newEvent(EventAiSettings(true, {custom("s1", "Pilot", "A pilot.")})));
        QVERIFY(page);
        QSignalSpy finished(page.get(), &AiImageSetupPage::finished);
        QVERIFY(page->backButton());
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        // An empty optional tells the receiver that the user left without saving.
        QVERIFY(!finished.at(0).at(0).value<std::optional<EventModel>>());
        // The page reports that it is finished but does not close itself, so the same page can be
        // left a second time and then used for the save.
        QTest::keyClick(page.get(), Qt::Key_Escape);
        QCOMPARE(finished.size(), 2);

        // The gateway answers 600 ms late, which keeps the save running long enough to check the
        // locked screen. Without the delay the checks below would race against the end of the
        // save.
        m_fixture->gateway().gateway->setMisbehaviour({.delayMs = 600});
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QCOMPARE(page->saveButton()->label(), QStringLiteral("SAVING..."));
        QVERIFY(!page->saveButton()->isEnabled());
        QVERIFY(!page->backButton()->isEnabled());
        QVERIFY(!page->chooseTemplateButton()->isEnabled());
        QVERIFY(!page->createStyleButton()->isEnabled());
        QVERIFY(!page->aiSwitch()->isEnabled());
        QVERIFY(!page->styleCards().at(0)->deleteButton()->isEnabled());
        QVERIFY(!page->styleCards().at(0)->enabledSwitch()->isEnabled());
        // Tries the key, the button and a direct call in turn. The direct call bypasses the
        // disabled button, so the page itself must refuse to open an editor during a save.
        QTest::keyClick(page.get(), Qt::Key_Escape);
        page->backButton()->click();
        page->openStyleEditor();
        QVERIFY(!page->styleEditor());
        QCOMPARE(finished.size(), 2);

        // Two departures without a result plus this save make three. The saved event is therefore
        // entry 2 of the spy.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 20000);
        const auto saved = finished.at(2).at(0).value<std::optional<EventModel>>();
        QVERIFY(saved);
        // The style started without a reference, so finding one here shows that the registered
        // style made it into the returned event.
        QVERIFY(saved->ai().styles().at(0).gatewayStyleRef());
        QCOMPARE(m_fixture->registrations(), 1);
    }

    // Creating: no back, Escape stays, the save continues to the dashboard.
    void creatingContinuesToTheDashboard() {
        auto page = pageFor(m_fixture->newEvent(), Mode::Creating);
        QVERIFY(page);
        QSignalSpy finished(page.get(), &AiImageSetupPage::finished);
        // In this mode the button does not exist at all; it is not merely disabled.
        QVERIFY(!page->backButton());
        QTest::keyClick(page.get(), Qt::Key_Escape);
        QCOMPARE(finished.size(), 0);
        QVERIFY(page->controller().addTemplate("gamer"));
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // Creating ends by showing the dashboard, and the finished signal stays silent. An owner
        // that waits for the signal would hear nothing in this mode.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->dashboardsShown(), 1, 20000);
        QCOMPARE(finished.size(), 0);
        // An unedited template is saved without being registered at the gateway, unlike the custom
        // style in the test before.
        QCOMPARE(m_fixture->registrations(), 0);
        QCOMPARE(m_fixture->dashboardEvent()->ai().styles().size(), 1);
    }

    // A refused registration shows its notice and leaves the screen as it was, ready to try again.
    void failedSaveShowsTheNotice() {
        auto page = pageFor(
            m_fixture->newEvent(EventAiSettings(true, {custom("s1", "Pilot", "A pilot.")})));
        QVERIFY(page);
        m_fixture->gateway().gateway->setMisbehaviour(
            {.mode = DevGatewayMisbehaviour::Mode::Status, .status = 503, .code = "DOWN"});
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // Saving has begun by the time the click returns, so this waits for the end of the save
        // and does not pass too early.
        QTRY_VERIFY_WITH_TIMEOUT(!page->controller().isSaving(), 20000);
        QVERIFY(page->saveProblemPanel()->isVisible());
        QCOMPARE(page->saveProblemText(),
                 QStringLiteral(
                     "Could not save AI setup: Bad state: Could not synchronise \"Pilot\". Check "
                     "this PC's internet connection and the AI Gateway account key, then try "
                     "again."));
        QVERIFY(page->saveUnregisteredButton()->isVisible());
        QCOMPARE(page->saveButton()->label(), QStringLiteral("SAVE"));
        QVERIFY(page->saveButton()->isEnabled());
        // The style is kept after the failure and the button reads SAVE again, so a second attempt
        // needs no new input.
        QCOMPARE(page->styleCards().size(), 1);
    }

    // The last step of creating an event with a custom style and no gateway: the reason stays on
    // screen past any notice's time, and its buttons lead on to the dashboard.
    void creatingWithoutAGatewayStillLeadsOn() {
        test::wait(m_fixture->services().server->call(
            [](LocalEventServer& events) { events.configureAiGateway(nullptr, nullptr); }));
        auto page = pageFor(m_fixture->newEvent(), Mode::Creating);
        QVERIFY(page);
        QVERIFY(page->controller().addCustomStyle("Pilot", "A pilot."));
        // The panel exists from the start and is merely hidden, so one pointer serves for the
        // checks before and after the save.
        auto* problem = page->findChild<QWidget*>(QStringLiteral("saveProblem"));
        QVERIFY(problem && !problem->isVisible());
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(problem->isVisible(), 20000);
        // The reason must be in the panel and not in a notice, because notices go away by
        // themselves.
        QVERIFY(page->notices()->messages().isEmpty());
        // Waits 4.5 seconds with the event loop running, so that any timer that would hide the
        // panel gets the chance to fire.
        QTest::qWait(4500);
        QVERIFY(problem->isVisible());
        QVERIFY(page->saveProblemText().startsWith("No AI Gateway is set up on this PC"));
        auto* keep = page->findChild<DashboardButton*>(QStringLiteral("saveUnregisteredButton"));
        auto* withoutAi =
            page->findChild<DashboardButton*>(QStringLiteral("continueWithoutAiButton"));
        QVERIFY(keep && keep->isVisible() && keep->isEnabled());
        QVERIFY(withoutAi && withoutAi->isVisible() && withoutAi->isEnabled());
        saveShot(page.get(), QStringLiteral("ai_setup_creating_no_gateway"));
        QTest::mouseClick(withoutAi, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->dashboardsShown(), 1, 20000);
        // Going on without AI turns the feature off for the event but keeps the style the user
        // wrote, and nothing is registered.
        QVERIFY(!m_fixture->dashboardEvent()->ai().enabled());
        QCOMPARE(m_fixture->dashboardEvent()->ai().styles().size(), 1);
        QCOMPARE(m_fixture->registrations(), 0);
    }

    // The screen on each side of its breakpoints, and its dialogs, for people to look at.
    void screenshots() {
        const EventModel event = m_fixture->newEvent(EventAiSettings(true, showcaseStyles()));
        // Two widths around each limit: 700 and 740 show one and two columns, 1100 and 1140 two
        // and three.
        for (const int width : {700, 740, 1100, 1140}) {
            auto page = pageFor(event, Mode::Editing, width);
            QVERIFY(page);
            // Tall enough for the whole list, without scrolling.
            const QWidget* canvas = page->findChild<QScrollArea*>()->widget();
            // heightForWidth() gives -1 when a widget's height does not depend on its width; the
            // size hint is used then. The canvas is just the scrolled content, so the top bar's
            // height is added, plus two pixels.
            page->resize(width, canvas->heightForWidth(width) > 0
                                    ? canvas->heightForWidth(width) + PageChrome::topBarHeight + 2
                                    : canvas->sizeHint().height() + PageChrome::topBarHeight + 2);
            // Gives the page time to lay itself out at the new height before it is drawn.
            QTest::qWait(250);
            saveShot(page.get(), QStringLiteral("ai_setup_%1").arg(width));
        }
        auto empty = pageFor(m_fixture->newEvent(), Mode::Creating, 1140);
        QVERIFY(empty);
        QTest::qWait(100);
        saveShot(empty.get(), QStringLiteral("ai_setup_empty_creating"));

        for (const int width : {700, 1140}) {
            auto page = pageFor(event, Mode::Editing, width);
            QVERIFY(page);
            page->openTemplateChooser();
            AiTemplateChooserDialog* chooser = page->templateChooser();
            QVERIFY(chooser);
            QTest::qWait(100);
            saveShot(chooser, QStringLiteral("ai_setup_chooser_%1").arg(width));
            chooser->reject();
        }
        auto page = pageFor(event, Mode::Editing, 1140);
        QVERIFY(page);
        page->openStyleEditor(QStringLiteral("s3"));
        AiStyleEditorDialog* editor = page->styleEditor();
        QVERIFY(editor);
        // A blank name is refused, so the picture shows the editor with its error message.
        editor->nameField()->setText(QStringLiteral(" "));
        editor->saveButton()->click();
        QTest::qWait(100);
        saveShot(editor, QStringLiteral("ai_setup_editor"));
        // The editor is closed first, so that the delete question is opened from the page with no
        // other dialog in front.
        editor->reject();
        page->askToDelete(QStringLiteral("s4"));
        QVERIFY(page->deleteDialog());
        QTest::qWait(100);
        saveShot(page->deleteDialog(), QStringLiteral("ai_setup_delete"));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file, and it has to come after the class.
QTEST_MAIN(TestAiImageSetupPage)
#include "test_ai_image_setup_page.moc"
