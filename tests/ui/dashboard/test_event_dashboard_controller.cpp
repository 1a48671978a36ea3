/*
 * Drives the event dashboard's controller without its page, against a running local server, event
 * folders on disk and live wall windows. A test builds an event through the shared fixture, writes
 * what the folder should already hold, opens a controller on it and runs the controller's
 * coroutines to their end with wait(). It then compares three views of the same fact: what the
 * controller reports, what is stored in the event folder, and what an HTTP request with the join
 * link gets back. Files must be in place before the controller opens, and a signal spy sees only
 * what is emitted after it is attached. The server thread is started before each test and ended
 * after it.
 */
#include "base/app_paths.h"
#include "dashboard_fixture.h"
#include "event/event_files.h"
#include "event/event_storage.h"
#include "event/photo_moderation.h"
#include "export/event_export_service.h"
#include "livewall/live_wall_windows.h"
#include "server/ai_gateway_attachment.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/design_fixtures.h"
#include "support/dev_gateway_fixture.h"
#include "support/host_process.h"
#include "support/test_support.h"
#include "ui/dashboard/event_dashboard_controller.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace glimmora;
using namespace glimmora::test;

namespace {

using Controller = EventDashboardController;

} // namespace

class TestEventDashboardController : public QObject {
    Q_OBJECT

private:
    // Shared by the helpers and the tests: it makes events, holds the server thread and its port,
    // keeps the walls and stands in for the folder picker and the home screen. Tests compare its
    // homeShown() and folderAsked() with absolute numbers, so they count on those starting from
    // zero.
    DashboardFixture m_fixture;

    EventModel newEvent(EventStatus status = EventStatus::Running,
                        QList<EventAiStyle> styles = {}) {
        return m_fixture.newEvent(status, std::move(styles));
    }
    DashboardServices services() { return m_fixture.services(); }

    // Returns only once open() has run to its end, so a notice emitted while opening is over
    // before the caller can attach a spy. Of extra only editDesign is taken over; a test that
    // replaces another service has to build its Controller itself.
    std::unique_ptr<Controller> opened(const EventModel& event, DashboardServices extra = {}) {
        DashboardServices given = services();
        // An unset editDesign leaves the fixture's own service in place, so callers can pass
        // nothing at all.
        if (extra.editDesign) {
            given.editDesign = extra.editDesign;
        }
        auto controller = std::make_unique<Controller>(event, given);
        wait(controller->open());
        return controller;
    }

private slots:
    // Qt Test calls init() and cleanup() around each test function, and around each row of a
    // data-driven one, so a stopped session or an attached gateway belongs to one row.
    void init() { m_fixture.startServerThread(); }
    void cleanup() { m_fixture.endServerThread(); }

    void startStopStartAndRefresh() {
        const auto dashboard = opened(newEvent());
        QCOMPARE(dashboard->connection(), Controller::Connection::Ready);
        QVERIFY(dashboard->server().listening);
        QCOMPARE(dashboard->server().pairingCode.size(), 6);
        // Kept for the whole test: the later sessions are compared with this link, and it is tried
        // again after the stop.
        const std::optional<QString> first = dashboard->joinUrl();
        QVERIFY(
            first->startsWith(QStringLiteral("http://127.0.0.1:%1/join?").arg(m_fixture.port())));
        QCOMPARE(DashboardFixture::joinStatus(*first), 200);
        QVERIFY(!dashboard->canStartServer());

        // A stop takes the link away and swaps which of the two buttons is offered. The old link
        // is then tried over HTTP as well, since a controller that merely forgot it would pass the
        // checks on its own state.
        wait(dashboard->stopServer());
        QCOMPARE(dashboard->connection(), Controller::Connection::Stopped);
        QVERIFY(!dashboard->joinUrl());
        QVERIFY(dashboard->canStartServer());
        QVERIFY(!dashboard->canStopServer());
        // The stopped link is refused.
        QVERIFY(DashboardFixture::joinStatus(*first) != 200);

        wait(dashboard->startServer());
        const std::optional<QString> second = dashboard->joinUrl();
        QCOMPARE(dashboard->connection(), Controller::Connection::Ready);
        // A restart has to change both parts of the link. Generation and token are compared
        // separately, so that one of them changing cannot hide the other staying the same.
        QVERIFY(DashboardFixture::queryValue(second, "generation") !=
                DashboardFixture::queryValue(first, "generation"));
        QVERIFY(DashboardFixture::queryValue(second, "token") !=
                DashboardFixture::queryValue(first, "token"));
        QCOMPARE(DashboardFixture::joinStatus(*second), 200);

        // A refresh works on the running server, without a stop before it: the token must differ
        // from the second link's, and the new link must be accepted at once.
        wait(dashboard->refreshServer());
        QVERIFY(DashboardFixture::queryValue(dashboard->joinUrl(), "token") !=
                DashboardFixture::queryValue(second, "token"));
        QCOMPARE(DashboardFixture::joinStatus(*dashboard->joinUrl()), 200);
    }

    // The wall's code follows the switch and the session; the switch is kept per event beside
    // the operator's other decisions about its photos.
    void theWallsJoinCodeFollowsTheSwitchAndTheSession() {
        const EventModel event = newEvent();
        const QString id = event.eventId();
        // A hidden photo is on disk before the switch is ever touched. Each save of the switch
        // must read the file and keep this list; a save that wrote only its own field would lose
        // it and fail the comparisons of hidden below.
        PhotoModerationState decided;
        decided.hidden = {QStringLiteral("photo_1.jpg")};
        PhotoModeration::write(event.eventFolderPath(), decided);
        const auto dashboard = opened(event);
        QVERIFY(!dashboard->showsJoinCodeOnWall());
        // With the switch off the wall has no code, although the session is running and has a
        // link.
        QVERIFY(!m_fixture.walls().joinCode(id));

        wait(dashboard->setShowJoinCodeOnWall(true));
        // Checked first because the next comparison would also hold if both sides were empty.
        QVERIFY(dashboard->joinUrl());
        QCOMPARE(m_fixture.walls().joinCode(id), dashboard->joinUrl());
        PhotoModerationState saved = PhotoModeration::read(event.eventFolderPath()).state;
        QVERIFY(saved.showJoinCodeOnWall);
        QCOMPARE(saved.hidden, decided.hidden);

        const std::optional<QString> before = dashboard->joinUrl();
        // The refresh replaces the link while the switch stays on, so the wall must be handed the
        // new one without the switch being set again. Otherwise it would go on showing a code that
        // is out of date.
        wait(dashboard->refreshServer());
        QVERIFY(dashboard->joinUrl() != before);
        QCOMPARE(m_fixture.walls().joinCode(id), dashboard->joinUrl());

        // Stopping takes the code off the wall but leaves the switch alone: after the start the
        // code is back, and nobody has set the switch in between.
        wait(dashboard->stopServer());
        QVERIFY(!m_fixture.walls().joinCode(id));
        wait(dashboard->startServer());
        QCOMPARE(m_fixture.walls().joinCode(id), dashboard->joinUrl());

        wait(dashboard->setShowJoinCodeOnWall(false));
        QVERIFY(!m_fixture.walls().joinCode(id));
        saved = PhotoModeration::read(event.eventFolderPath()).state;
        QVERIFY(!saved.showJoinCodeOnWall);
        QCOMPARE(saved.hidden, decided.hidden);

        // The next dashboard of the event finds the switch as it was left.
        wait(dashboard->setShowJoinCodeOnWall(true));
        // The first dashboard is still alive here. The new one takes the switch from the event's
        // folder and gives the wall its own link while opening, without a call to
        // setShowJoinCodeOnWall().
        const auto reopened = opened(event);
        QVERIFY(reopened->showsJoinCodeOnWall());
        QCOMPARE(m_fixture.walls().joinCode(id), reopened->joinUrl());

        // Held: no code, whatever the switch says.
        wait(reopened->hold());
        QVERIFY(!m_fixture.walls().joinCode(id));
    }

    void aHeldOrClosedEventShowsNoCode_data() {
        QTest::addColumn<EventStatus>("status");
        QTest::newRow("held") << EventStatus::Paused;
        QTest::newRow("closed") << EventStatus::Closed;
    }

    void aHeldOrClosedEventShowsNoCode() {
        QFETCH(EventStatus, status);
        const EventModel event = newEvent(status);
        PhotoModerationState on;
        on.showJoinCodeOnWall = true;
        // Written before the dashboard opens, so the switch is already on when the controller
        // reads the event's decisions.
        PhotoModeration::write(event.eventFolderPath(), on);
        const auto dashboard = opened(event);
        // The stored choice and the code in effect are two things: showsJoinCodeOnWall() still
        // says yes, while wallJoinCode() is empty because of the event's status.
        QVERIFY(dashboard->showsJoinCodeOnWall());
        QVERIFY(!dashboard->wallJoinCode());
        QVERIFY(!m_fixture.walls().joinCode(event.eventId()));
    }

    // Another program holds the port: the operator frees it and presses START again.
    void aTakenPortCanBeTriedAgain() {
        // Listening on the server's port before the dashboard opens makes the server's own attempt
        // to listen fail. The fixture's port number must therefore be known before the server
        // starts.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, m_fixture.port()));
        // Built by hand instead of with opened(): the notice comes during open(), so the spy has
        // to be attached between the construction and that call.
        auto dashboard = std::make_unique<Controller>(newEvent(), services());
        QSignalSpy notices(dashboard.get(), &Controller::notice);
        wait(dashboard->open());
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().startsWith(QStringLiteral("Server error: ")));
        // NotStarted, not Stopped: the session never came up. START has to stay available in this
        // state, or the operator could not go on once the port is free.
        QCOMPARE(dashboard->connection(), Controller::Connection::NotStarted);
        QVERIFY(dashboard->canStartServer());

        // Closing the socket gives the port back. The same controller then starts the server, with
        // no second open().
        squatter.close();
        wait(dashboard->startServer());
        QCOMPARE(dashboard->connection(), Controller::Connection::Ready);
        QCOMPARE(DashboardFixture::joinStatus(*dashboard->joinUrl()), 200);
    }

    void holdClosesTheWallAndShowsHome() {
        const EventModel event = newEvent();
        const auto dashboard = opened(event);
        // The wall has to be open before the hold, or the check for an empty window list at the
        // end would prove nothing.
        wait(dashboard->openLiveWall());
        QCOMPARE(m_fixture.walls().processes().windows().size(), 1);
        // The hold is finished before the wall's windows need to be gone, which is why they are
        // polled for up to ten seconds. The last check dereferences joinUrl() after the hold, so
        // it relies on the controller still having a link that the server now turns down.
        wait(dashboard->hold());
        QCOMPARE(m_fixture.homeShown(), 1);
        QVERIFY(QTest::qWaitFor(
            [this] { return m_fixture.walls().processes().windows().isEmpty(); }, 10000));
        // Read back from the folder, so this checks the saved status and not the controller's copy
        // of the event.
        QCOMPARE(EventFiles::loadEvent(event.eventFolderPath()).status(), EventStatus::Paused);
        // Devices are told and refused.
        QVERIFY(DashboardFixture::joinStatus(*dashboard->joinUrl()) != 200);
    }

    void aFailedCloseLeavesTheEventAsItWas() {
        const EventModel event = newEvent();
        const auto dashboard = opened(event);
        const QString folder = event.eventFolderPath();
        // With the folder renamed, the path the controller knows no longer exists and the save of
        // the closed status fails. Renaming it back undoes that without touching the contents.
        const QString away = folder + QStringLiteral(".away");
        QVERIFY(QDir().rename(folder, away));
        QSignalSpy notices(dashboard.get(), &Controller::notice);
        // closeEvent() yields whether the close went through. On failure there is one notice, the
        // home screen is not shown and the event stays open on the dashboard.
        QVERIFY(!wait(dashboard->closeEvent()));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().startsWith("Failed to close event: "));
        QCOMPARE(m_fixture.homeShown(), 0);
        // The closing flag must be cleared after a failure. If it stayed set, the next press would
        // be taken for a second one during a running close and be ignored.
        QVERIFY(!dashboard->isClosing());

        QVERIFY(QDir().rename(away, folder));
        // A second press while a close is in flight does nothing.
        auto first = dashboard->closeEvent();
        // The first close has begun but has not been waited for, since a QCoro task starts running
        // when it is called. This second call must see it in flight and yield false, and only then
        // is the first one run to its end. A task can only be moved, hence the std::move.
        QVERIFY(!wait(dashboard->closeEvent()));
        QVERIFY(wait(std::move(first)));
        QCOMPARE(EventFiles::loadEvent(folder).status(), EventStatus::Closed);
        // Only the close that went through leaves.
        QCOMPARE(m_fixture.homeShown(), 1);
    }

    // The save of a resume succeeds and the server's start then fails (its port is taken): the
    // screen says running, as the disk does.
    void aResumeThatFailsAfterTheSaveAdoptsTheSavedEvent() {
        // The port is taken from the start, but opening a paused event does not depend on it: the
        // controller comes up as OnHold. The conflict matters only when resume() tries to start
        // the server.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, m_fixture.port()));
        const auto dashboard = opened(newEvent(EventStatus::Paused));
        QCOMPARE(dashboard->connection(), Controller::Connection::OnHold);
        QVERIFY(!dashboard->canStartServer());
        // Attached after opening, so the single notice counted below belongs to the resume.
        QSignalSpy notices(dashboard.get(), &Controller::notice);
        wait(dashboard->resume());
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().startsWith("Could not resume event: "));
        // The controller's event and the file are both checked. Were the controller to keep its
        // paused copy, the screen would contradict the folder and the connection would still read
        // OnHold.
        QCOMPARE(dashboard->event().status(), EventStatus::Running);
        QCOMPARE(EventFiles::loadEvent(dashboard->event().eventFolderPath()).status(),
                 EventStatus::Running);
        // The status is now Running, so the connection moves from OnHold to NotStarted. That is
        // the state from which startServer() works, and a second resume is not needed.
        QCOMPARE(dashboard->connection(), Controller::Connection::NotStarted);

        squatter.close();
        wait(dashboard->startServer());
        QCOMPARE(dashboard->connection(), Controller::Connection::Ready);
    }

    void twoQuickPressesExportOnce() {
        const EventModel event = newEvent();
        // One guest with a decodable picture, so the progress has exactly one photo to count.
        GuestFixture guest;
        guest.id = QStringLiteral("1");
        guest.uploadedAt = QStringLiteral("2026-03-07T18:00:00.000Z");
        guest.photo = encode(scenePhoto(320, 240), "jpg");
        addGuest(event.eventFolderPath(), guest);
        const auto dashboard = opened(event);
        const QString exports = m_fixture.path(QStringLiteral("exports"));
        QDir().mkpath(exports);
        // This folder is the answer the fixture gives when the controller asks where to export to;
        // folderAsked() counts the questions.
        m_fixture.setExportFolder(exports);
        QCOMPARE(dashboard->exportProgressText(), QString());
        QCOMPARE(dashboard->exportButtonText(), QStringLiteral("EXPORT DATA"));
        // What the export card reads at each change, while the export runs.
        QStringList shown;
        // The text is collected on each change signal because the export's stages are gone by the
        // time wait() returns. Changes with no export running are left out, so the first and last
        // entries are the first and last stage of the export itself.
        connect(dashboard.get(), &Controller::changed, this, [&shown, &dashboard] {
            if (dashboard->isExporting()) {
                shown.append(dashboard->exportButtonText() + u' ' +
                             dashboard->exportProgressText());
            }
        });
        // Both calls are made before either is waited for. The second must give up because the
        // first is under way, even if that one is still asking for the folder.
        auto first = dashboard->exportEvent();
        auto second = dashboard->exportEvent();
        wait(std::move(second));
        wait(std::move(first));
        // One question for the folder shows that the second press was stopped before the picker,
        // not after it.
        QCOMPARE(m_fixture.folderAsked(), 1);
        QVERIFY(!dashboard->isExporting());
        QVERIFY(!shown.isEmpty());
        // The exact words also fix the order of the stages: preparing comes first, and the count
        // ends on "1 of 1" for the one photo.
        QCOMPARE(shown.first(), QStringLiteral("EXPORTING… Preparing export…"));
        QCOMPARE(shown.last(), QStringLiteral("EXPORTING… Rendering 1 of 1…"));
        QCOMPARE(dashboard->exportProgressText(), QString());
        QCOMPARE(dashboard->exportButtonText(), QStringLiteral("EXPORT DATA"));
        // The numbers of the finished export stay readable, while the button and progress texts
        // have gone back to their idle state.
        QCOMPARE(dashboard->exportDone(), 1);
        QCOMPARE(dashboard->exportTotal(), 1);
        // A second export would have left a second folder here.
        QCOMPARE(QDir(exports).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

        // Cancelling the picker changes nothing.
        m_fixture.setExportFolder(std::nullopt);
        // An empty optional stands for a cancelled picker. The question is asked again, so the
        // count goes from 1 to 2, but no export starts.
        wait(dashboard->exportEvent());
        QCOMPARE(m_fixture.folderAsked(), 2);
        QVERIFY(!dashboard->isExporting());
    }

    // A guest's file that is no picture: the export goes on, and the operator is told which
    // photos have no display photo, on red as a failure is, never as a plain success.
    void anExportThatCouldNotDrawSomePhotosSaysWhich() {
        const EventModel event = newEvent();
        addGuest(event.eventFolderPath(), {.id = QStringLiteral("good"),
                                           .uploadedAt = QStringLiteral("2026-03-07T18:00:00.000Z"),
                                           .photo = encode(scenePhoto(320, 240), "jpg")});
        // Plain text stored under a guest's photo name: the file exists and can be copied, but it
        // cannot be decoded as a picture.
        addGuest(event.eventFolderPath(), {.id = QStringLiteral("note"),
                                           .uploadedAt = QStringLiteral("2026-03-07T18:00:01.000Z"),
                                           .photo = "Hello from table 4"});
        // Only the first two bytes of a JPEG are kept. It starts like a picture and then ends,
        // which is a different failure from the text file above.
        addGuest(event.eventFolderPath(), {.id = QStringLiteral("cut"),
                                           .uploadedAt = QStringLiteral("2026-03-07T18:00:02.000Z"),
                                           .photo = encode(scenePhoto(320, 240), "jpg").left(2)});
        const auto dashboard = opened(event);
        const QString exports = m_fixture.path(QStringLiteral("exports"));
        QDir().mkpath(exports);
        m_fixture.setExportFolder(exports);
        QSignalSpy notices(dashboard.get(), &Controller::notice);
        wait(dashboard->exportEvent());
        QVERIFY(!dashboard->isExporting());
        QCOMPARE(notices.size(), 1);
        // Two of the three photos fail. They are named as files, photo_ and the guest's id, in the
        // order they were uploaded: note at 18:00:01 comes before cut at 18:00:02, where an
        // alphabetical list would turn them round.
        QCOMPARE(notices.first().at(0).toString(),
                 QStringLiteral("Export finished, but 2 photos could not be drawn: "
                                "photo_note.jpg, photo_cut.jpg"));
        // The kind is the signal's second argument. The export did finish, yet the notice must be
        // an Error.
        QCOMPARE(notices.first().at(1).value<Controller::NoticeKind>(),
                 Controller::NoticeKind::Error);
        // The folder's name is derived from the event's name by the same function the test can
        // call, so the test does not have to repeat the rule.
        const QString folder = EventExportService::exportFolderPath(exports, event.eventName());
        QVERIFY(QFileInfo::exists(joinPath(folder, "Display Photos", "photo_good.png")));
        // All three originals are exported, including the two that could not be drawn. Only the
        // display photos leave them out.
        QCOMPARE(QDir(joinPath(folder, "Original Photos")).entryList(QDir::Files).size(), 3);
    }

    // Keeps what the screen intends: an edit serves the returned event again, reviving a
    // stopped session, and the stopped link is never shown again.
    void editsServeOnlyWhatTheyReturn() {
        // What the editor hands back. The lambda refers to this variable, so assigning to it
        // between two edits changes the answer of the next one. While it is empty the edit counts
        // as cancelled.
        std::optional<EventModel> returned;
        DashboardServices extra;
        extra.editDesign = [&returned](EventModel) -> QCoro::Task<std::optional<EventModel>> {
            co_return returned;
        };
        const EventModel event = newEvent();
        const auto dashboard = opened(event, extra);
        // Taken before the stop and checked at the end not to be empty, which shows that there was
        // a link for the stop to remove.
        const QString token = DashboardFixture::queryValue(dashboard->joinUrl(), "token");
        wait(dashboard->stopServer());

        // A cancelled edit must not touch the server: the session that was stopped stays stopped.
        wait(dashboard->editDesign());
        QVERIFY(!dashboard->server().sessionActive);

        EventDesign::Fields design = event.design().fields();
        design.selectedShape = QStringLiteral("Heart");
        // Only the design is replaced; the identity, folder and status of the event stay as they
        // were.
        returned = event.copyWith({.design = EventDesign(design)});
        wait(dashboard->editDesign());
        QCOMPARE(dashboard->event().design().selectedShape(), QStringLiteral("Heart"));
        // Brings the server's present state into the controller. The session is active again, but
        // there is no link to show for it, so the connection reads Preparing and not Ready.
        wait(dashboard->refreshStats());
        QVERIFY(dashboard->server().sessionActive);
        QVERIFY(!dashboard->joinUrl());
        QCOMPARE(dashboard->connection(), Controller::Connection::Preparing);
        QVERIFY(!token.isEmpty());
    }

    void anEditKeepsTheSession() {
        std::optional<EventModel> returned;
        DashboardServices extra;
        extra.editDesign = [&returned](EventModel) -> QCoro::Task<std::optional<EventModel>> {
            co_return returned;
        };
        const EventModel event = newEvent();
        const auto dashboard = opened(event, extra);
        const std::optional<QString> link = dashboard->joinUrl();
        // The session is still running this time, so the edit must leave the link as it is. Phones
        // that have already scanned the code would otherwise hold a refused one.
        returned = event.copyWith({.design = EventDesign()});
        wait(dashboard->editDesign());
        // Both sides are optionals, and the next line dereferences the link, so this test needs
        // the session to have been ready when it was read.
        QCOMPARE(dashboard->joinUrl(), link);
        QCOMPARE(DashboardFixture::joinStatus(*link), 200);
    }

    void aClosedEventOffersNoEdits() {
        int asked = 0;
        DashboardServices extra;
        // Counts its calls. A closed event must be stopped by the controller itself, before the
        // editor is asked, so the count has to stay at 0 even though editDesign() is called.
        extra.editDesign = [&asked](EventModel) -> QCoro::Task<std::optional<EventModel>> {
            ++asked;
            co_return std::nullopt;
        };
        const auto dashboard = opened(newEvent(EventStatus::Closed), extra);
        QVERIFY(!dashboard->canEdit());
        QVERIFY(!dashboard->canStartServer() && !dashboard->canRefreshServer() &&
                !dashboard->canStopServer());
        QCOMPARE(dashboard->connection(), Controller::Connection::Closed);
        wait(dashboard->editDesign());
        QCOMPARE(asked, 0);
    }

    void eightStylesShowSixChips() {
        QList<EventAiStyle> styles;
        for (int i = 0; i < 8; ++i) {
            styles.append(EventAiStyle(EventAiStyle::Fields{
                .id = QString::number(i), .name = QStringLiteral("Style %1").arg(i + 1)}));
        }
        // Never opened: the chips and texts are worked out from the event alone, so no server
        // state is needed for them.
        const Controller dashboard(newEvent(EventStatus::Running, styles), services());
        // The limit of six applies to the chips only; the summary still counts all eight styles.
        QCOMPARE(dashboard.aiChips().size(), 6);
        QCOMPARE(dashboard.aiSummary(), QStringLiteral("8 of 8 styles enabled for this event."));
        QCOMPARE(dashboard.aiBadgeText(), QStringLiteral("ENABLED"));
        QCOMPARE(dashboard.aiEditText(), QStringLiteral("EDIT"));
        // Without any styles the same card becomes an invitation: other words, another badge, and
        // SETUP in place of EDIT.
        const Controller plain(newEvent(), services());
        QCOMPARE(plain.aiSummary(),
                 QStringLiteral("Choose ready-made AI themes or create a custom style."));
        QCOMPARE(plain.aiBadgeText(), QStringLiteral("DISABLED"));
        QCOMPARE(plain.aiEditText(), QStringLiteral("SETUP"));
        QCOMPARE(Controller::dateText(plain.event()), QStringLiteral("7/3/2026"));
    }

    // A gateway the server could use (nothing is sent to it here), with or without the
    // account key it needs.
    void attachGateway(bool credential = true) {
        // Taking the credential out before attaching gives a gateway that is present but has no
        // key, which is a case of its own in the table below.
        auto credentials = test::DevGatewayFixture::credentials();
        if (!credential) {
            credentials->credential.reset();
        }
        // The server is reached through call(), which passes it to the lambda. Waiting here means
        // the gateway is attached before the dashboard opens.
        wait(m_fixture.server().call([credentials](LocalEventServer& server) {
            return attachAiGateway(server, {QStringLiteral("https://127.0.0.1:9")}, credentials);
        }));
    }

    // The columns build the case, and the last one is the expected answer. The credential column
    // has no effect in rows without a gateway, because attachGateway() is not called for them.
    void aiGatewayWarning_data() {
        QTest::addColumn<bool>("aiOn");
        QTest::addColumn<EventStatus>("status");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<bool>("credential");
        QTest::addColumn<bool>("warns");
        QTest::newRow("ai on, no gateway")
            << true << EventStatus::Running << false << false << true;
        // An event on hold still warns, as it can be resumed; the closed one in the last row does
        // not.
        QTest::newRow("paused, no gateway")
            << true << EventStatus::Paused << false << false << true;
        QTest::newRow("ai on, gateway") << true << EventStatus::Running << true << true << false;
        // Guests are offered no styles without the key either.
        QTest::newRow("ai on, gateway without its key")
            << true << EventStatus::Running << true << false << true;
        QTest::newRow("ai off, no gateway")
            << false << EventStatus::Running << false << false << false;
        QTest::newRow("closed, no gateway")
            << true << EventStatus::Closed << false << false << false;
    }
    void aiGatewayWarning() {
        QFETCH(bool, aiOn);
        QFETCH(EventStatus, status);
        QFETCH(bool, gateway);
        QFETCH(bool, credential);
        QFETCH(bool, warns);
        // Has to come before opened(), so that the dashboard finds the gateway when it first reads
        // the server.
        if (gateway) {
            attachGateway(credential);
        }
        const QList<EventAiStyle> styles{EventAiStyle(
            EventAiStyle::Fields{.id = "s1", .name = "Astronaut", .templateId = "astronaut"})};
        // An empty list of styles is what "AI off" means for an event here.
        const auto dashboard = opened(newEvent(status, aiOn ? styles : QList<EventAiStyle>()));
        QCOMPARE(dashboard->showsAiGatewayWarning(), warns);
    }

    // The settings attach a gateway and close without waiting for it, as the dialog does; the
    // dashboard reads the server again and the warning goes.
    void aiGatewaySettingsEndTheWarning() {
        int shown = 0;
        DashboardServices given = services();
        // Takes the place of the settings dialog. The task returned by call() is not awaited, so
        // the attaching may still be under way when this returns, and the controller has to ask
        // the server afterwards to learn the result.
        given.openAiGatewaySettings = [this, &shown]() -> QCoro::Task<> {
            ++shown;
            m_fixture.server().call([](LocalEventServer& server) {
                return attachAiGateway(server, {QStringLiteral("https://127.0.0.1:9")},
                                       test::DevGatewayFixture::credentials());
            });
            co_return;
        };
        const QList<EventAiStyle> styles{EventAiStyle(
            EventAiStyle::Fields{.id = "s1", .name = "Astronaut", .templateId = "astronaut"})};
        // Built directly, because opened() would pass on no service but editDesign.
        Controller dashboard(newEvent(EventStatus::Running, styles), given);
        wait(dashboard.open());
        QVERIFY(dashboard.showsAiGatewayWarning());
        // Attached after opening, so a recorded change comes from the visit to the settings.
        // Without one a page would not know that the warning has gone.
        QSignalSpy changed(&dashboard, &Controller::changed);
        wait(dashboard.openAiGatewaySettings());
        QCOMPARE(shown, 1);
        QVERIFY(!dashboard.showsAiGatewayWarning());
        QVERIFY(!changed.isEmpty());
    }

    // Five photos, photo_1.jpg to photo_5.jpg, lie in the folder in each row; only the moderation
    // file differs. An empty text means there is nothing to tell the operator.
    void countsWaitingAndHiddenBesideEveryPhoto_data() {
        QTest::addColumn<QByteArray>("moderation");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing decided") << QByteArray("{}") << QString();
        // A name whose photo is gone counts for nothing.
        QTest::newRow("hidden") << QByteArray("{\"hidden\": [\"photo_2.jpg\", \"photo_gone.jpg\"]}")
                                << QStringLiteral("1 hidden");
        // Photos 2 and 3 are hidden, which makes 2. Of the rest, photo 1 is approved, so 4 and 5
        // are waiting, which makes 2 as well. Photo 3 is not approved either but counts as hidden
        // only, and photo 2 is hidden in spite of its approval.
        QTest::newRow("approval")
            << QByteArray("{\"approvalRequired\": true, \"approved\": [\"photo_1.jpg\", "
                          "\"photo_2.jpg\"], \"hidden\": [\"photo_2.jpg\", \"photo_3.jpg\"]}")
            << QStringLiteral("2 waiting · 2 hidden");
        QTest::newRow("all approved")
            << QByteArray("{\"approvalRequired\": true, \"approved\": [\"photo_1.jpg\", "
                          "\"photo_2.jpg\", \"photo_3.jpg\", \"photo_4.jpg\", \"photo_5.jpg\"]}")
            << QString();
    }

    void countsWaitingAndHiddenBesideEveryPhoto() {
        QFETCH(QByteArray, moderation);
        QFETCH(QString, text);
        const EventModel event = newEvent();
        for (int id = 1; id <= 5; ++id) {
            // The content is one letter and no picture. That is enough here, since the count goes
            // by file names and decodes nothing.
            addGuest(event.eventFolderPath(), {.id = QString::number(id), .photo = "x"});
        }
        // Written as raw JSON instead of through PhotoModeration::write(), so that a row can leave
        // fields out, or name a photo that does not exist.
        writeFile(joinPath(event.eventFolderPath(), PhotoModeration::fileName), moderation);
        const auto dashboard = opened(event);
        wait(dashboard->refreshStats());
        // Moderation never lowers the total: hidden and waiting photos are part of the five.
        QCOMPARE(dashboard->stats().photoCount(), 5);
        QCOMPARE(dashboard->moderationCountsText(), text);
    }

    // Nothing counts as hidden, and the operator is told once, not on every tick.
    void aDamagedModerationFileIsToldOnce() {
        const EventModel event = newEvent();
        addGuest(event.eventFolderPath(), {.id = "1", .photo = "x"});
        const QString file = joinPath(event.eventFolderPath(), PhotoModeration::fileName);
        // The closing brace is missing and a stray quote stands in its place, so the JSON cannot
        // be parsed, although a reader can still see a hidden photo in it.
        writeFile(file, "{\"hidden\": [\"photo_1.jpg\"]\"");
        const auto dashboard = opened(event);
        QSignalSpy notices(dashboard.get(), &Controller::notice);
        // Two refreshes stand for two ticks. The first one reports the damage, and the second
        // finds the same damage and has to stay silent.
        wait(dashboard->refreshStats());
        wait(dashboard->refreshStats());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 PhotoModeration::read(event.eventFolderPath()).notice.value());
        QCOMPARE(dashboard->stats().photoCount(), 1);
        QCOMPARE(dashboard->moderationCountsText(), QString());

        // Once the file can be read again its decisions count from the next refresh, and the
        // recovery adds no notice of its own.
        writeFile(file, "{\"hidden\": [\"photo_1.jpg\"]}");
        wait(dashboard->refreshStats());
        QCOMPARE(dashboard->moderationCountsText(), QStringLiteral("1 hidden"));
        QCOMPARE(notices.size(), 1);
    }

    // The join code switch is saved with the operator's other decisions: over a file that
    // could not be read it is not saved at all, and the operator is told.
    void theJoinCodeSwitchNeverWritesOverADamagedFile() {
        const EventModel event = newEvent();
        const QString file = joinPath(event.eventFolderPath(), PhotoModeration::fileName);
        // Cut off in the middle of a key, as a half-written file would be. The bytes are kept to
        // compare the file with afterwards.
        const QByteArray damaged = "{\"hidden\": [\"photo_1.jpg\"], \"appro";
        writeFile(file, damaged);
        const auto dashboard = opened(event);
        QSignalSpy notices(dashboard.get(), &Controller::notice);
        wait(dashboard->setShowJoinCodeOnWall(true));
        QCOMPARE(readFile(file), damaged);
        // There may be other notices, such as the one about the damaged file, so the test looks at
        // the last one and does not fix their number.
        QVERIFY(!notices.isEmpty());
        QVERIFY(notices.last().first().toString().startsWith(
            QStringLiteral("Could not save the join code setting: ")));

        PhotoModerationState state;
        state.hidden = {QStringLiteral("photo_1.jpg")};
        // Puts a readable file in place of the damaged one. The same controller can then save the
        // switch again, and the hidden photo has to come through that save.
        writeFile(file, PhotoModeration::toJson(state));
        wait(dashboard->setShowJoinCodeOnWall(false));
        const PhotoModerationState written = PhotoModeration::read(event.eventFolderPath()).state;
        QCOMPARE(written.hidden, state.hidden);
        QVERIFY(!written.showJoinCodeOnWall);
    }

    // A photo that cannot be saved is shown at once, not at the next statistics tick, and stays
    // until photos can be saved again.
    void storageFailuresShowUntilPhotosCanBeSaved() {
        const EventModel event = newEvent();
        const auto dashboard = opened(event);
        QVERIFY(dashboard->joinUrl());
        // A phone as the server sees it: it joins with the dashboard's own link and must be
        // connected before it can upload.
        DashboardFixture::Guest guest(*dashboard->joinUrl());
        QVERIFY(guest.connected());
        // The baseline: without it, a problem already there before the photos are broken would go
        // unnoticed.
        QCOMPARE(dashboard->storageProblem(), QString());

        DashboardFixture::breakPhotos(event);
        QSignalSpy changed(dashboard.get(), &Controller::changed);
        const HttpResult failed = guest.upload();
        QCOMPARE(failed.status, 500);
        QCOMPARE(failed.body, QByteArray("Upload failed: the photo could not be written"));
        // Half a tick is the limit on purpose. A controller that learned of the failure only from
        // the periodic statistics could miss it, so the server's report has to arrive by itself.
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->storageProblem(),
                                  QStringLiteral("Photos cannot be saved: the photo could not be "
                                                 "written"),
                                  DashboardStats::intervalMs / 2);
        // Statistics come and go; the problem stays.
        QTest::qWait(DashboardStats::intervalMs + 500);
        // More than one full interval has passed, so a statistics refresh has taken place in
        // between and must not have cleared the message.
        QVERIFY(!dashboard->storageProblem().isEmpty());

        // Making the folder writable again does not end the problem by itself; the upload that
        // succeeds on the next line does.
        DashboardFixture::mendPhotos(event);
        QCOMPARE(guest.upload().status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->storageProblem(), QString(), 5000);
    }

    void countsPicturesOnly() {
        const QString folder = m_fixture.path(QStringLiteral("counted"));
        const QString photos = joinPath(folder, QStringLiteral("Photos"));
        // A directory whose name ends like a picture's. It must not be counted, so the name alone
        // does not decide. Creating it also creates the Photos folder for the files below.
        QDir().mkpath(joinPath(photos, QStringLiteral("x.png")));
        // The first four count, whatever the case of their extension. The unfinished .part file
        // and the .json file do not.
        for (const char* name : {"a.JPG", "b.jpeg", "c.Png", "d.webp", "e.jpg.part", "f.json"}) {
            writeFile(joinPath(photos, QString::fromLatin1(name)), "x");
        }
        // A link to a picture that is already counted would make it count twice.
        QVERIFY(QFile::link(joinPath(photos, "a.JPG"), joinPath(photos, "linked.jpg")));
        // a.JPG, b.jpeg, c.Png and d.webp make 4. An event without any folder gives 0 and not an
        // error.
        QCOMPARE(DashboardStats::countPhotos(folder), 4);
        QCOMPARE(DashboardStats::countPhotos(m_fixture.path(QStringLiteral("missing"))), 0);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the output of moc has to be included
// after it; without that include the program would not link.
QTEST_MAIN(TestEventDashboardController)
#include "test_event_dashboard_controller.moc"
