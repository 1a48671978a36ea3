/*
 * Shows the dashboard page in a real window and uses it as an operator would, with mouse clicks,
 * while the fixture supplies the server, the event folders and the walls. The page opens its
 * controller by itself, so tests poll for a join link, a text or a count instead of awaiting a
 * task. They read the widgets back, down to the pixels of the QR code, and compare them with the
 * controller, the files on disk and the server's answers. Several tests also save pictures of the
 * page to the screenshot folder. Fonts and theme are set once for the program, while the server
 * thread is started and ended around each test.
 */
#include "dashboard_fixture.h"
#include "design/design_fonts.h"
#include "event/photo_moderation.h"
#include "server/ai_gateway_attachment.h"
#include "support/design_fixtures.h"
#include "support/dev_gateway_fixture.h"
#include "support/qr_reading.h"
#include "support/screenshots.h"
#include "support/tab_stops.h"
#include "ui/dashboard/dashboard_confirm_dialog.h"
#include "ui/dashboard/dashboard_live_wall_preview.h"
#include "ui/dashboard/design_info_tile.h"
#include "ui/dashboard/event_dashboard_page.h"
#include "ui/dashboard/join_code_square.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/dashboard_card.h"
#include "ui/kit/live_wall.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

using Connection = EventDashboardController::Connection;

// Guest ids start at 100 and depend only on the index, so count is the number of guests wanted and
// not a number to add. A second call with a larger count writes the same guests again and adds the
// rest.
void addGuests(const QString& eventFolder, int count, QSize size = QSize(640, 480)) {
    for (int i = 0; i < count; ++i) {
        GuestFixture guest;
        guest.id = QString::number(100 + i);
        guest.name = QStringLiteral("Guest %1").arg(i + 1);
        guest.message = QStringLiteral("What a night!");
        // The minute comes from the index, padded to two digits: index 5 gives 18:05. It starts
        // again after 60 guests, so up to 60 guests have upload times of their own.
        guest.uploadedAt =
            QStringLiteral("2026-03-07T18:%1:00.000Z").arg(i % 60, 2, 10, QChar('0'));
        guest.photo = encode(scenePhoto(size.width(), size.height()), "jpg");
        addGuest(eventFolder, guest);
    }
}

} // namespace

class TestEventDashboardPage : public QObject {
    Q_OBJECT

private:
    DashboardFixture m_fixture;

    // The page is returned once its window is exposed, which is earlier than the controller being
    // ready; a test that needs the link has to wait for it. The result is null if the window never
    // appears.
    std::unique_ptr<EventDashboardPage> shown(const EventModel& event, int width = 1400,
                                              DashboardServices services = {}) {
        // Services without a server count as "none given" and are replaced as a whole. A test that
        // changes one of them must start from the fixture's full set, or its change is dropped
        // here.
        if (!services.server) {
            services = m_fixture.services();
        }
        auto page = std::make_unique<EventDashboardPage>(event, services);
        page->resize(width, 1000);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get())) {
            return nullptr;
        }
        return page;
    }

    // Sends a real press and release to the middle of the button, so a disabled button stays
    // without effect, as it would for the operator.
    static void click(DashboardButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

private slots:
    // Runs once, before the first page is built. Fonts and theme decide the sizes of the widgets,
    // and the tests of what fits on the screen depend on them.
    void initTestCase() {
        DesignFonts::registerBundled();
        Theme::apply(*qApp);
    }
    void init() { m_fixture.startServerThread(); }
    void cleanup() { m_fixture.endServerThread(); }

    // The code on screen is what a phone's camera reads, and the phone can join with it.
    void theQrCodeCarriesTheJoinLink() {
        const auto page = shown(m_fixture.newEvent());
        // The server is started after the page is shown, so the link arrives some time later. The
        // tests that need a running session begin with this same wait.
        QTRY_VERIFY_WITH_TIMEOUT(page->controller().joinUrl().has_value(), 10000);
        const QString link = *page->controller().joinUrl();
        QCOMPARE(page->connectionText(), QStringLiteral("READY FOR CONNECTION"));
        // Phones without the app join in their browser.
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("connectionHint"))
                    ->text()
                    .contains(QStringLiteral("browser")));
        QCOMPARE(page->pairingText(),
                 QStringLiteral("PAIRING CODE  ") + page->controller().server().pairingCode);
        // The page is grabbed as it appears on screen, with the scroll area cutting off what is
        // outside its view. The code has to be scrolled in completely, or there would be nothing
        // to read.
        page->findChild<QScrollArea*>()->ensureWidgetVisible(page->joinCode());
        const std::optional<QByteArray> read = readQrCode(page->grab().toImage());
        QVERIFY(read);
        // The link read from the picture is compared with the controller's byte for byte, and the
        // join below uses the picture's text, so the whole way from the screen to the server is
        // covered.
        QCOMPARE(*read, link.toUtf8());
        QCOMPARE(DashboardFixture::joinStatus(QString::fromUtf8(*read)), 200);
    }

    // The live wall card's switch: clicked on, the wall is given the link and the event keeps
    // the choice; a dashboard opened again shows it on.
    void theWallJoinCodeSwitch() {
        const EventModel event = m_fixture.newEvent();
        auto page = shown(event);
        QTRY_VERIFY_WITH_TIMEOUT(page->controller().joinUrl().has_value(), 10000);
        ToggleSwitch* toggle = page->wallJoinCodeSwitch();
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show join code on the wall"));
        QVERIFY(!toggle->isChecked());
        page->findChild<QScrollArea*>()->ensureWidgetVisible(toggle);
        // A mouse click and not a call to the controller: this also tests that the switch is
        // connected to it.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        QVERIFY(toggle->isChecked());
        // The wall has the link as soon as the click returns. The file is written later, which is
        // why the next check is polled and this one is not.
        QCOMPARE(m_fixture.walls().joinCode(event.eventId()), page->controller().joinUrl());
        QTRY_VERIFY_WITH_TIMEOUT(
            PhotoModeration::read(event.eventFolderPath()).state.showJoinCodeOnWall, 10000);
        // Gives the page time to repaint before the picture is taken.
        QTest::qWait(300);
        QVERIFY(toggle->parentWidget()->grab().toImage().save(
            QDir(screenshotFolder()).filePath(QStringLiteral("dashboard_wall_join_code_on.png"))));

        // The first page is destroyed before the second one is built, so the switch can only be on
        // because the event's folder says so.
        page.reset();
        page = shown(event);
        QTRY_VERIFY_WITH_TIMEOUT(page->wallJoinCodeSwitch()->isChecked(), 10000);
    }

    // While guests' photos cannot be saved, the dashboard says so in words above the
    // statistics, and the words go once a photo is saved again.
    void aStorageProblemStaysInView() {
        const EventModel event = m_fixture.newEvent();
        const auto page = shown(event);
        QTRY_VERIFY_WITH_TIMEOUT(page->controller().joinUrl().has_value(), 10000);
        // Hidden while all is well. Checked before the failure, so that the later wait is sure to
        // see it appear.
        QVERIFY(!page->storageProblem()->isVisible());
        // Joins with the page's own link. The upload that fails has to come from a connected
        // guest, as a refused one would not reach the saving of the photo.
        DashboardFixture::Guest guest(*page->controller().joinUrl());
        QVERIFY(guest.connected());

        DashboardFixture::breakPhotos(event);
        QCOMPARE(guest.upload().status, 500);
        // Nothing on the page is clicked or refreshed: the failure reported by the server is
        // enough to bring the words up.
        QTRY_VERIFY_WITH_TIMEOUT(page->storageProblem()->isVisible(), 5000);
        QCOMPARE(page->storageProblem()->text(),
                 QStringLiteral("Photos cannot be saved: the photo could not be written"));
        QVERIFY(page->grab().toImage().save(
            QDir(screenshotFolder()).filePath(QStringLiteral("dashboard_storage_problem.png"))));

        DashboardFixture::mendPhotos(event);
        // The words go because an upload succeeds, not because the folder was mended.
        QCOMPARE(guest.upload().status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(!page->storageProblem()->isVisible(), 5000);
    }

    // The join code is what the operator needs first: the whole connection card shows without
    // scrolling on a maximised full HD window, and one page down brings the code into view on
    // a small 1280 × 720 one. The preview gives up the height for it.
    void theConnectionCardIsOnTheFirstScreen_data() {
        // The second column says which promise holds for the window: the whole card in view at
        // once, or the code within reach of one page down.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("withoutScrolling");
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << true;
        QTest::newRow("1280 x 720") << QSize(1280, 720) << false;
    }
    void theConnectionCardIsOnTheFirstScreen() {
        QFETCH(QSize, window);
        QFETCH(bool, withoutScrolling);
        auto page = shown(m_fixture.newEvent(), window.width());
        // shown() uses a fixed height of 1000, so the height under test is set here, after the
        // window has appeared.
        page->resize(window);
        QTRY_VERIFY_WITH_TIMEOUT(page->controller().joinUrl().has_value(), 10000);
        // Lets the layout settle for the new size before positions are measured.
        QTest::qWait(200);
        auto* scroll = page->findChild<QScrollArea*>();
        QWidget* viewport = scroll->viewport();
        // Gives a widget's rectangle in the coordinates of the viewport, where 0 is the top of
        // what the operator sees. Widgets deep inside the card can then be compared directly with
        // the viewport's own rectangle.
        const auto inView = [viewport](QWidget* widget) {
            return QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        };
        // The positions below describe the first screen only if the page has not been scrolled.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QVERIFY(page->grab().save(QDir(screenshotFolder())
                                      .filePath(QStringLiteral("dashboard_first_screen_%1x%2.png")
                                                    .arg(window.width())
                                                    .arg(window.height()))));
        const QRect preview = inView(page->preview());
        // A lower limit for the preview, which must not shrink away to make room: 16 * 220 / 9 is
        // 391 in whole numbers, the width of a 16:9 wall that is 220 high.
        QVERIFY2(page->preview()->wallRect().width() >= 16 * 220 / 9,
                 qPrintable(QString::number(page->preview()->wallRect().width())));
        if (withoutScrolling) {
            // The whole rectangle must be inside, so a card that is cut off by a single pixel
            // fails. The message gives both numbers.
            QVERIFY2(viewport->rect().contains(inView(page->connectionCard())),
                     qPrintable(QStringLiteral("card bottom %1 in a viewport of %2")
                                    .arg(inView(page->connectionCard()).bottom())
                                    .arg(viewport->height())));
            // The wall still takes a good part of the screen.
            QVERIFY2(preview.height() >= 300, qPrintable(QString::number(preview.height())));
        } else {
            const QRect code = inView(page->joinCode());
            // One page down moves the content by pageStep, so the code is reached if its lower
            // edge lies above the viewport height plus that step. With a viewport of 600 and a
            // step of 600, a lower edge at 1100 passes and one at 1250 does not.
            QVERIFY2(code.bottom() < viewport->height() + scroll->verticalScrollBar()->pageStep(),
                     qPrintable(QStringLiteral("code at %1 in a viewport of %2")
                                    .arg(code.bottom())
                                    .arg(viewport->height())));
        }
    }

    // Every Tab stop is a control the operator sees take the keyboard.
    void noInvisibleTabStops() {
        auto page = shown(m_fixture.newEvent());
        // Keyboard focus is given only in an active window, so the walk through the Tab stops has
        // to wait for that.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // The buttons of the connection card depend on the session. Waiting for it means that the
        // refresh button is enabled and can be a stop.
        QTRY_VERIFY_WITH_TIMEOUT(page->controller().joinUrl().has_value(), 10000);
        // Empty when there is no such stop; otherwise it says which one it is and becomes the
        // failure message.
        const QString invisible = test::invisibleTabStop(page.get());
        QVERIFY2(invisible.isEmpty(), qPrintable(invisible));
        // Guards the check above: with no Tab stops at all there would be no invisible one either.
        QVERIFY(test::tabStops(page.get()).contains(page->refreshButton()));
    }

    // An imported shape shows its own picture and its file's name in the design summary.
    void anImportedShapeShowsItsPictureAndName() {
        EventModel event = m_fixture.newEvent();
        const QString star = m_fixture.path(QStringLiteral("star shape.png"));
        // A transparent square of 400 by 400 with a white one of 200 by 200 in its middle, so that
        // the shape is carried by the alpha channel.
        QImage mask(400, 400, QImage::Format_ARGB32);
        mask.fill(Qt::transparent);
        // The painter is a temporary and ends with this statement, so the drawing is complete
        // before the image is saved.
        QPainter(&mask).fillRect(100, 100, 200, 200, Qt::white);
        QVERIFY(mask.save(star));
        EventDesign::Fields design = event.design().fields();
        // An imported shape needs both fields: the name that selects it and the path to its
        // picture. The tile joins that name and the file's name into one text.
        design.selectedShape = QStringLiteral("Custom Shape");
        design.customShapePath = star;
        event = event.copyWith({.design = EventDesign(design)});
        const auto page = shown(event);
        // The first design tile is the one for the shape; the test relies on that order.
        DesignInfoTile* shape = page->designTiles().at(0);
        QCOMPARE(shape->value(), QStringLiteral("Custom Shape · star shape.png"));
        // The text is there at once, but the picture is loaded afterwards and has to be waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(shape->hasThumbnail(), 10000);
        QVERIFY(!shape->showsBrokenImage());
    }

    void stopShowsTheWaitingSquareAndStartANewCode() {
        const auto page = shown(m_fixture.newEvent());
        QTRY_VERIFY_WITH_TIMEOUT(page->controller().joinUrl().has_value(), 10000);
        // Kept to prove at the end that the start brought a new code and did not show the old one
        // again.
        const QString first = page->joinCode()->code();
        QVERIFY(!page->startButton()->isEnabled());
        click(page->stopButton());
        // Stopped, not on its way: no spinner, and the line says how to go on.
        QTRY_COMPARE_WITH_TIMEOUT(page->connectionText(), QStringLiteral("SERVER STOPPED"), 10000);
        // The square shows the same place in two moods: waiting has a spinner, while stopped has
        // an icon and needs the operator to act.
        QVERIFY(!page->joinCode()->isWaiting());
        QCOMPARE(page->joinCode()->iconName(), QStringLiteral("wifi_off"));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("connectionHint"))->text(),
                 QStringLiteral("Phones cannot join while the server is stopped. START SERVER "
                                "shows a new code."));
        // The stop turns the two buttons round: start could not be pressed before, and now stop
        // cannot.
        QVERIFY(page->startButton()->isEnabled());
        QVERIFY(!page->stopButton()->isEnabled());
        click(page->startButton());
        // The square has no code while the server is stopped, so a code that is not empty means
        // the new session has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!page->joinCode()->code().isEmpty(), 10000);
        QVERIFY(page->joinCode()->code() != first);
    }

    // Each row is a status in which phones cannot join, with the words and the icon that tell the
    // operator why.
    void eachStatusHasItsCard_data() {
        QTest::addColumn<EventStatus>("status");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("hint");
        QTest::newRow("paused") << EventStatus::Paused << "EVENT ON HOLD"
                                << "pause"
                                << "This event is on hold: resume it to let phones join again.";
        QTest::newRow("closed") << EventStatus::Closed << "EVENT CLOSED"
                                << "lock"
                                << "This event is closed: phones can no longer join it.";
    }
    void eachStatusHasItsCard() {
        QFETCH(EventStatus, status);
        QFETCH(QString, connection);
        QFETCH(QString, icon);
        QFETCH(QString, hint);
        const auto page = shown(m_fixture.newEvent(status));
        // Only this first text is polled. Once it has changed, the icon, the hint and the buttons
        // are expected to agree with it.
        QTRY_COMPARE_WITH_TIMEOUT(page->connectionText(), connection, 5000);
        QCOMPARE(page->joinCode()->iconName(), icon);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("connectionHint"))->text(), hint);
        // None of the three server buttons may work for an event on hold or closed; the way back
        // from a hold is the resume button.
        QVERIFY(!page->startButton()->isEnabled());
        QVERIFY(!page->refreshButton()->isEnabled());
        QVERIFY(!page->stopButton()->isEnabled());
        // isVisibleTo() asks whether the button would show whenever the page does, so the answer
        // does not depend on the window itself.
        QCOMPARE(page->resumeButton()->isVisibleTo(page.get()), status == EventStatus::Paused);
        QVERIFY(!page->holdButton()->isVisibleTo(page.get()));
        // An event on hold can still be edited and closed, a closed one neither.
        QCOMPARE(page->designEditButton()->isEnabled(), status != EventStatus::Closed);
        QCOMPARE(page->closeButton()->isVisibleTo(page.get()), status != EventStatus::Closed);
        // The export and the wall stay available.
        QVERIFY(page->exportButton()->isEnabled());
    }

    void aTakenPortIsShownAndStartStaysEnabled() {
        QTcpServer squatter;
        // Taken before the page is built, since the page tries to start the server on its own as
        // soon as it is shown.
        QVERIFY(squatter.listen(QHostAddress::Any, m_fixture.port()));
        const auto page = shown(m_fixture.newEvent());
        // The failure reaches the operator as a message on the page, and the connection card
        // changes with it. The start button must stay enabled, or the page would be a dead end.
        QTRY_VERIFY_WITH_TIMEOUT(!page->notices()->messages().isEmpty(), 10000);
        QVERIFY(page->notices()->messages().first().startsWith(QStringLiteral("Server error: ")));
        QCOMPARE(page->connectionText(), QStringLiteral("SERVER NOT STARTED"));
        QCOMPARE(page->joinCode()->iconName(), QStringLiteral("wifi_off"));
        QVERIFY(page->startButton()->isEnabled());
        squatter.close();
        // The port is free again, so one press is enough; the page does not have to be opened
        // anew.
        click(page->startButton());
        QTRY_COMPARE_WITH_TIMEOUT(page->connectionText(), QStringLiteral("READY FOR CONNECTION"),
                                  10000);
    }

    void twoQuickPressesExportOnce() {
        const EventModel event = m_fixture.newEvent();
        addGuests(event.eventFolderPath(), 3);
        const auto page = shown(event);
        const QString exports = m_fixture.path(QStringLiteral("page-exports"));
        QDir().mkpath(exports);
        m_fixture.setExportFolder(exports);
        // The second click follows without the event loop being given a turn by the test, as with
        // a nervous double press.
        click(page->exportButton());
        click(page->exportButton());
        // Polled, because the folder is asked for before the export itself is under way. The label
        // and the busy state are then checked while it runs.
        QTRY_VERIFY_WITH_TIMEOUT(page->controller().isExporting(), 10000);
        QCOMPARE(page->exportButton()->label(), QStringLiteral("EXPORTING…"));
        QVERIFY(page->exportButton()->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!page->controller().isExporting(), 30000);
        // The second press has not even asked for a folder.
        QCOMPARE(m_fixture.folderAsked(), 1);
        QCOMPARE(page->exportButton()->label(), QStringLiteral("EXPORT DATA"));
        // An export in which every photo could be drawn leaves no message behind.
        QVERIFY(page->notices()->messages().isEmpty());
    }

    void holdAsksFirst() {
        const auto page = shown(m_fixture.newEvent());
        QTRY_VERIFY_WITH_TIMEOUT(page->controller().joinUrl().has_value(), 10000);
        click(page->holdButton());
        // The press opens the question and nothing else; the hold waits for the answer.
        DashboardConfirmDialog* dialog = page->openDialog();
        QVERIFY(dialog);
        click(dialog->cancelButton());
        // The dialog goes away after the click has been handled, so its end is polled. The home
        // screen must not have been shown by then, since cancelling is not a hold.
        QTRY_VERIFY(!page->openDialog());
        QCOMPARE(m_fixture.homeShown(), 0);
        click(page->holdButton());
        QVERIFY(page->openDialog());
        // Taken from the page again, because the first dialog is gone and this is a new one.
        click(page->openDialog()->confirmButton());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.homeShown(), 1, 10000);
    }

    // A close that fails leaves the question open, with the reason below it.
    void aFailedCloseKeepsTheDialog() {
        const EventModel event = m_fixture.newEvent();
        const auto page = shown(event);
        // With its folder moved away, the event cannot be saved as closed.
        const QString away = event.eventFolderPath() + QStringLiteral(".away");
        QVERIFY(QDir().rename(event.eventFolderPath(), away));
        click(page->closeButton());
        // A QPointer turns null if the dialog is deleted. The check after the failure can then
        // tell "gone" from "still open" without reading a deleted object.
        QPointer<DashboardConfirmDialog> dialog = page->openDialog();
        QVERIFY(dialog);
        click(dialog->confirmButton());
        QTRY_VERIFY_WITH_TIMEOUT(!page->notices()->messages().isEmpty(), 10000);
        QVERIFY(page->notices()->messages().first().startsWith("Failed to close event: "));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(m_fixture.homeShown(), 0);
        // The folder is back, and the same dialog is confirmed a second time. That works only if
        // the failure has left its button usable.
        QVERIFY(QDir().rename(away, event.eventFolderPath()));
        click(dialog->confirmButton());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.homeShown(), 1, 10000);
    }

    void eightStylesGiveSixChips() {
        QList<EventAiStyle> styles;
        for (int i = 0; i < 8; ++i) {
            styles.append(EventAiStyle(EventAiStyle::Fields{
                .id = QString::number(i), .name = QStringLiteral("Style %1").arg(i + 1)}));
        }
        // The page must show the limits the controller sets: six chips for eight styles, while the
        // summary still counts all eight.
        const auto page = shown(m_fixture.newEvent(EventStatus::Running, styles));
        QCOMPARE(page->aiChipTexts().size(), 6);
        QCOMPARE(page->aiSummaryText(), QStringLiteral("8 of 8 styles enabled for this event."));
        QCOMPARE(page->aiEditButton()->label(), QStringLiteral("EDIT"));
    }

    // AI on and no gateway: the AI card says so and leads to the settings, which end it.
    void aiGatewayWarningLeadsToTheSettings() {
        int settingsShown = 0;
        // Starts from the fixture's full set, because shown() replaces services that have no
        // server.
        DashboardServices services = m_fixture.services();
        // Stands in for the settings dialog: it begins to attach a gateway and returns without
        // waiting for the result, so the page has to find out from the server.
        services.openAiGatewaySettings = [this, &settingsShown]() -> QCoro::Task<> {
            ++settingsShown;
            m_fixture.server().call([](LocalEventServer& server) {
                return attachAiGateway(server, {QStringLiteral("https://127.0.0.1:9")},
                                       test::DevGatewayFixture::credentials());
            });
            co_return;
        };
        // Six chips: the fullest the card gets.
        QList<EventAiStyle> styles;
        // No gateway is attached in this test before the settings are opened, so any style at all
        // is enough for the warning to show.
        for (int i = 0; i < 6; ++i) {
            styles.append(EventAiStyle(EventAiStyle::Fields{
                .id = QString::number(i), .name = QStringLiteral("Style %1").arg(i + 1)}));
        }
        const auto page = shown(m_fixture.newEvent(EventStatus::Running, styles), 1400, services);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->aiGatewayWarning()->isVisible(), 10000);
        QVERIFY(page->aiGatewayButton()->isVisible());
        // The whole content, so the taller row shows.
        const QString path = QDir(test::screenshotFolder()).filePath("dashboard_no_gateway.png");
        // Grabs the widget inside the scroll area and not the page, so the picture includes what
        // is scrolled out of view.
        QVERIFY(page->findChild<QScrollArea*>()->widget()->grab().save(path));
        qInfo().noquote() << "Screenshot:" << path;
        click(page->aiGatewayButton());
        // The settings are asked for during the click itself, so no wait is needed here. The
        // warning goes later, when the server has the gateway.
        QCOMPARE(settingsShown, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!page->aiGatewayWarning()->isVisible(), 10000);
    }

    void statisticsCountPhotos() {
        const EventModel event = m_fixture.newEvent();
        addGuests(event.eventFolderPath(), 4);
        const auto page = shown(event);
        QTRY_COMPARE_WITH_TIMEOUT(page->photoCount(), 4, 10000);
        // Writes the four guests again under the same ids and adds two, so the count goes to 6 and
        // not to 10. Nothing is pressed: the page picks the change up by itself.
        addGuests(event.eventFolderPath(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(page->photoCount(), 6, 10000);
        // The guests were written straight into the folder and none of them connected, so there
        // are photos but no devices.
        QCOMPARE(page->deviceCount(), 0);
    }

    // The preview leaves out what the wall would, while the count keeps every photo.
    void moderationShowsBesideTheCountAndInThePreview() {
        const EventModel event = m_fixture.newEvent();
        addGuests(event.eventFolderPath(), 4);
        PhotoModerationState moderation;
        // The guests are photo_100 to photo_103. With 101 and 102 approved and 102 hidden, 100 and
        // 103 are waiting, which gives "2 waiting · 1 hidden" and leaves photo_101 as the only one
        // for the wall.
        moderation.approvalRequired = true;
        moderation.approved = {"photo_101.jpg", "photo_102.jpg"};
        moderation.hidden = {"photo_102.jpg"};
        PhotoModeration::write(event.eventFolderPath(), moderation);
        const auto page = shown(event);
        QTRY_COMPARE_WITH_TIMEOUT(page->photoCount(), 4, 10000);
        QCOMPARE(page->photoCountNote(), QStringLiteral("2 waiting · 1 hidden"));
        // A reference into the page's own wall, so it must not be used after the page is gone.
        const LiveWallScene& scene = page->preview()->wall()->scene();
        // Both conditions are needed: no cards are pending before the first one is added either,
        // so a painted picture has to be there as well.
        QTRY_VERIFY_WITH_TIMEOUT(scene.pendingCards() == 0 && !scene.paintedPaths().isEmpty(),
                                 20000);
        QCOMPARE(scene.paintedPaths(),
                 QStringList{joinPath(photosFolder(event.eventFolderPath()), "photo_101.jpg")});
        // Past the number's fade and the cards' entrance.
        QTest::qWait(900);
        const QString path = QDir(test::screenshotFolder()).filePath("dashboard_moderation.png");
        QVERIFY(page->findChild<QScrollArea*>()->widget()->grab().save(path));
        qInfo().noquote() << "Screenshot:" << path;
    }

    // Four states at two widths make eight rows. The row's name, such as running_1400, becomes
    // part of the file names.
    void screenshots_data() {
        QTest::addColumn<EventStatus>("status");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("exporting");
        for (const int width : {1400, 900}) {
            const QString suffix = QStringLiteral("_%1").arg(width);
            QTest::newRow(qPrintable("running" + suffix)) << EventStatus::Running << width << false;
            QTest::newRow(qPrintable("paused" + suffix)) << EventStatus::Paused << width << false;
            QTest::newRow(qPrintable("closed" + suffix)) << EventStatus::Closed << width << false;
            QTest::newRow(qPrintable("exporting" + suffix))
                << EventStatus::Running << width << true;
        }
    }
    void screenshots() {
        QFETCH(EventStatus, status);
        QFETCH(int, width);
        QFETCH(bool, exporting);
        QList<EventAiStyle> styles;
        // One of the four styles is disabled, so the AI card is pictured with a mix and not with
        // everything switched on.
        for (const char* name : {"Watercolour", "Comic", "Neon", "Oil Paint"}) {
            styles.append(
                EventAiStyle(EventAiStyle::Fields{.id = QString::fromLatin1(name),
                                                  .name = QString::fromLatin1(name),
                                                  .enabled = QByteArray(name) != "Neon"}));
        }
        const EventModel event = m_fixture.newEvent(status, styles);
        // An export is pictured while it runs, so it gets 40 large photos to work through; the
        // other states make do with 9.
        addGuests(event.eventFolderPath(), exporting ? 40 : 9, QSize(1600, 1200));
        const auto page = shown(event, width);
        // An event on hold or closed reads a different connection text and gets no ready link to
        // wait for, so only the running rows do.
        if (status == EventStatus::Running) {
            QTRY_VERIFY_WITH_TIMEOUT(page->controller().joinUrl().has_value(), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(page->photoCount() > 0, 10000);
        // The preview has to have drawn its photos, or the picture would show an empty wall. The
        // wait after it leaves time for the cards to come to rest.
        QTRY_VERIFY_WITH_TIMEOUT(page->preview()->wall()->scene().pendingCards() == 0 &&
                                     !page->preview()->wall()->scene().paintedPaths().isEmpty(),
                                 20000);
        QTest::qWait(900);
        if (exporting) {
            const QString exports = m_fixture.path(QStringLiteral("shot-exports"));
            QDir().mkpath(exports);
            m_fixture.setExportFolder(exports);
            click(page->exportButton());
            // At least one photo must be done, so that the picture shows progress and not just the
            // preparation.
            QTRY_VERIFY_WITH_TIMEOUT(page->controller().exportDone() > 0, 20000);
        }
        const QString name = QStringLiteral("dashboard_%1.png").arg(QTest::currentDataTag());
        // The whole page, not just the part the scroll area shows.
        QWidget* content = page->findChild<QScrollArea*>()->widget();
        const QImage top = page->grab().toImage();
        QVERIFY(top.save(QDir(screenshotFolder()).filePath(name)));
        // mid(10) drops "dashboard_" from the name: dashboard_running_1400.png gives
        // dashboard_full_running_1400.png.
        QVERIFY(content->grab().toImage().save(
            QDir(screenshotFolder()).filePath(QStringLiteral("dashboard_full_") + name.mid(10))));
        // The export still uses the page, its services and the fixture's folder, so it has to end
        // before the test returns and these are taken down.
        if (exporting) {
            QTRY_VERIFY_WITH_TIMEOUT(!page->controller().isExporting(), 60000);
        }
    }
};

// QTEST_MAIN creates the application object the widgets need and runs the slots. The moc output is
// included after it because the class is defined in this .cpp file.
QTEST_MAIN(TestEventDashboardPage)
#include "test_event_dashboard_page.moc"
