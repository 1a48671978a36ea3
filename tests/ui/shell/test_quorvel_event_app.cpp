/*
 * Drives the whole shell window through its first screen, its screen stack and its close sequence,
 * with the server stop passed in as a callable so that a test can watch it. Tests that need a
 * dashboard lend the window a real server on its own thread and stop that server themselves once
 * the window is gone. Whatever is lent by reference or pointer is declared before the window,
 * because the window uses it until destroyed. The close tests rely on the event loop: a close
 * request starts the stop, and the window hides after the stop has finished.
 */
#include "livewall/live_wall_windows.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/host_process.h"
#include "support/server_test_client.h"
#include "support/test_support.h"
#include "ui/ai_setup/ai_image_setup_page.h"
#include "ui/create_event/create_event_page.h"
#include "ui/dashboard/event_dashboard_page.h"
#include "ui/events/events_page.h"
#include "ui/home/operator_home_page.h"
#include "ui/home/start_action_card.h"
#include "ui/kit/back_button.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/theme.h"
#include "ui/photos/photos_page.h"
#include "ui/shell/quorvel_event_app.h"
#include "ui/shell/screen_stack.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QListView>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace glimmora;

namespace {

// A server stop that takes a while and records when it finished.
struct StopRecorder {
    int calls = 0;
    bool finished = false;

    // The closure holds a pointer to this recorder, so the recorder must outlive the window that
    // gets it. The coroutine reads that pointer through the closure after its wait, so the closure
    // must also live until the task ends.
    AppServerLifecycleController::StopServer operation() {
        return [this]() -> QCoro::Task<> {
            // Counted before the first suspension, so a test can check it as soon as the request
            // returns; finished needs the event loop to run for about 50 ms more.
            ++calls;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(50);
            co_await timer;
            finished = true;
        };
    }
};

// Its id 7 is what the photos test expects back. The folder is not created here, so a test that
// needs files swaps the path.
EventModel runningEvent() {
    return EventModel(EventModel::Fields{.eventId = "7",
                                         .eventName = "Spring Gala",
                                         .eventFolderPath = "/events/Spring Gala",
                                         .status = EventStatus::Running});
}

} // namespace

class TestQuorvelEventApp : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test, so the windows are built with the theme already on the
    // application.
    void initTestCase() { Theme::apply(*qApp); }

    void firstScreenFollowsTheInitialEvent() {
        StopRecorder stop;
        QuorvelEventApp home(std::nullopt, {.stopServer = stop.operation()});
        QCOMPARE(home.windowTitle(), QStringLiteral("GLIMMORA"));
        QVERIFY(qobject_cast<OperatorHomePage*>(home.screens()->top()));

        // Declared outside the block below, so the window that holds a pointer to it is destroyed
        // first.
        ServerThread server(std::make_unique<LocalEventServer>(test::freePort()));
        {
            QuorvelEventApp dashboard(runningEvent(),
                                      {.stopServer = stop.operation(), .serverThread = &server});
            auto* page = qobject_cast<EventDashboardPage*>(dashboard.screens()->top());
            QVERIFY(page);
            QCOMPARE(page->controller().event().eventName(), QStringLiteral("Spring Gala"));
            // The test itself does not start the server: opening the dashboard has to, and that
            // takes time, hence the polling.
            QTRY_VERIFY_WITH_TIMEOUT(page->controller().server().listening, 10000);
        }
        // The recorder's stop does not touch this server, so it has to be stopped here.
        test::wait(server.call([](LocalEventServer& s) { return s.stop(); }));
    }

    // The dashboard's AI setup comes over it and gives nothing back when the operator leaves.
    void aiSetupOpensOverTheDashboard() {
        StopRecorder stop;
        ServerThread server(std::make_unique<LocalEventServer>(test::freePort()));
        {
            QuorvelEventApp app(runningEvent(),
                                {.stopServer = stop.operation(), .serverThread = &server});
            auto* dashboard = qobject_cast<EventDashboardPage*>(app.screens()->top());
            QVERIFY(dashboard);
            // The task stays pending while the setup page is open. It must put the page on the
            // stack before it first suspends, since the next line reads the top at once.
            auto editing = dashboard->controller().editAi();
            auto* setup = qobject_cast<AiImageSetupPage*>(app.screens()->top());
            QVERIFY(setup);
            setup->backButton()->click();
            // Leaving by the back button must complete the pending task and not just remove the
            // page, or the caller of editAi would wait on.
            test::wait(std::move(editing));
            QTRY_COMPARE(app.screens()->top(), dashboard);
            QCOMPARE(dashboard->controller().event().ai(), runningEvent().ai());
        }
        test::wait(server.call([](LocalEventServer& s) { return s.stop(); }));
    }

    // The dashboard's PHOTOS button leads to the photos over it; a hide there reaches the
    // application's announcement with the event's id, and Escape returns to the dashboard.
    void photosOpenOverTheDashboard() {
        StopRecorder stop;
        QTemporaryDir folder;
        // An empty file in the Photos folder is enough for the page to count one photo.
        test::writeFile(QDir(folder.path()).filePath(QStringLiteral("Photos/photo_a.jpg")),
                        QByteArray());
        EventModel::Fields fields = runningEvent().fields();
        fields.eventFolderPath = folder.path();
        const EventModel event(fields);
        QStringList announced;
        ServerThread server(std::make_unique<LocalEventServer>(test::freePort()));
        {
            QuorvelEventApp app(event, {.stopServer = stop.operation(),
                                        .serverThread = &server,
                                        .moderationChanged = [&](const QString& eventId) {
                                            announced.append(eventId);
                                        }});
            auto* dashboard = qobject_cast<EventDashboardPage*>(app.screens()->top());
            QVERIFY(dashboard);
            QVERIFY(dashboard->photosButton()->isEnabled());
            dashboard->photosButton()->click();
            auto* photos = qobject_cast<PhotosPage*>(app.screens()->top());
            QVERIFY(photos);
            // The list fills after the page opens, so the hide waits until the photo has been
            // counted.
            QTRY_COMPARE_WITH_TIMEOUT(photos->controller().photoCount(), 1, 10000);
            test::wait(photos->controller().toggleHidden(QStringLiteral("photo_a.jpg")));
            // Exactly one entry is expected: a second announcement for the same hide would fail
            // here too.
            QCOMPARE(announced, QStringList{QStringLiteral("7")});
            // The key goes to the list view, so Escape has to work from there and not just from
            // the page around it.
            QTest::keyClick(photos->view(), Qt::Key_Escape);
            QTRY_COMPARE(app.screens()->top(), dashboard);
        }
        test::wait(server.call([](LocalEventServer& s) { return s.stop(); }));
    }

    void startCardsOpenScreensAndBackReturns() {
        StopRecorder stop;
        QuorvelEventApp app(std::nullopt, {.stopServer = stop.operation()});
        auto* home = qobject_cast<OperatorHomePage*>(app.screens()->top());
        QTest::mouseClick(home->createEventCard(), Qt::LeftButton);
        auto* create = qobject_cast<CreateEventPage*>(app.screens()->top());
        QVERIFY(create);
        emit create->backRequested();
        // The same pointer as before: the home page stayed under the create page and was not built
        // anew. The check does not poll, so going back has to happen within the signal.
        QCOMPARE(app.screens()->top(), home);
        QTest::mouseClick(home->loadEventCard(), Qt::LeftButton);
        QVERIFY(qobject_cast<EventsPage*>(app.screens()->top()));
    }

    void theFirstScreenHasTheKeyboard() {
        StopRecorder stop;
        QuorvelEventApp app(std::nullopt, {.stopServer = stop.operation()});
        app.show();
        // Active, not just exposed: without an active window the application has no focus widget
        // to compare.
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QCOMPARE(QApplication::focusWidget(), app.screens()->top());
    }

    void closingStopsTheServerFirst() {
        StopRecorder stop;
        QuorvelEventApp app(std::nullopt, {.stopServer = stop.operation()});
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // This first close must be held back while it starts the stop; the recorder's 50 ms leave
        // room for the second request.
        app.close();
        // Still open while the server stops; a second close request does not stop it twice.
        QVERIFY(app.isVisible());
        app.close();
        QTRY_VERIFY(!app.isVisible());
        // Read right after the window is seen hidden, without polling, so a window that hid before
        // the stop ended would fail.
        QVERIFY(stop.finished);
        QCOMPARE(stop.calls, 1);
    }

    // A wall still open ends with the window, after the server, and before the window goes:
    // none is left to be killed without a word.
    void closingEndsTheOpenLiveWalls() {
        StopRecorder stop;
        // A stand-in for a wall: a process that never answers its close message.
        LiveWallWindows walls(QStringLiteral(GLIMMORA_TEST_IDLE_PROGRAM));
        walls.processes().setLeadingArguments({QStringLiteral("60")});
        // The process does not answer, so limits have to run out. At 2.4 s in total they fit in
        // the 10 s wait below.
        walls.processes().setTiming({.startTimeout = std::chrono::milliseconds(200),
                                     .messageTimeout = std::chrono::milliseconds(200),
                                     .terminateTimeout = std::chrono::milliseconds(2000)});
        // Opened before the window exists, so the window has to end walls it did not open itself.
        walls.processes().open(QStringLiteral("{}"), QStringLiteral("glimmora-test-wall"));
        QCOMPARE(walls.processes().windows().size(), 1);
        QuorvelEventApp app(std::nullopt, {.stopServer = stop.operation(), .liveWalls = &walls});
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.close();
        QTRY_VERIFY_WITH_TIMEOUT(!app.isVisible(), 10000);
        QVERIFY(stop.finished);
        // Not polled: the walls must be gone by the time the window is hidden.
        QVERIFY(walls.processes().windows().isEmpty());
    }

    // The window opens as it was when it last closed: size, place and maximised state.
    void theWindowKeepsItsPlacement() {
        QTemporaryDir settings;
        // Settings go to an INI file in the temporary folder, so the user's own are left alone.
        // The format matters, as setPath has no effect on the native format on Windows and macOS.
        // Both calls hold for the rest of the process.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        // Differs from the default of 1180 by 800, so the size check cannot pass on a window that
        // restored nothing.
        const QRect placed(60, 40, 900, 700);
        {
            LocalEventServer idle(0);
            QuorvelEventApp app(std::nullopt, {.stopServer = [&idle] { return idle.stop(); },
                                               .rememberPlacement = true});
            app.setGeometry(placed);
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            app.close();
            QTRY_VERIFY(!app.isVisible());
        }
        {
            // Not shown: the placement has to be applied while the window is being constructed.
            QuorvelEventApp app(std::nullopt, {.rememberPlacement = true});
            QCOMPARE(app.geometry().size(), placed.size());
            QCOMPARE(app.geometry().topLeft(), placed.topLeft());
        }
        // Without it, as in the tests, nothing is read.
        QuorvelEventApp fresh(std::nullopt, {});
        // The saved 900 by 700 is still in the settings at this point, so the default size shows
        // that they were not applied.
        QCOMPARE(fresh.size(), QSize(1180, 800));
    }

    // The counterpart of closingStopsTheServerFirst: the stop task may already be finished when
    // the window gets it, so the close must not count on a suspension in between.
    void closingWhenTheServerStopsAtOnce() {
        // A server that is not running stops without waiting.
        LocalEventServer idle(0);
        QuorvelEventApp app(std::nullopt, {.stopServer = [&idle] { return idle.stop(); }});
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.close();
        QTRY_VERIFY(!app.isVisible());
    }

    void closingTellsConnectedDevicesFirst() {
        // Port 0 lets the system choose one. The real number is known once the server has started,
        // so the client is made after that.
        LocalEventServer server(0);
        server.configureEvent({.eventId = "E1",
                               .eventName = "Gala",
                               .clientName = "Acme",
                               .eventFolderPath = "/events/Gala",
                               .isActive = true});
        test::wait(server.start());
        test::ServerTestClient client(server.port());
        const QString query =
            QStringLiteral("/join?eventId=E1&generation=1&token=%1&v=1").arg(*server.token());
        const QByteArray join = client.get(query).body;
        // Cuts the id out of the reply by position: from the d of deviceId, 8 letters and the 3
        // characters ":" make 11, and the id is the next 16 characters.
        const QString deviceId = QString::fromUtf8(join.mid(join.indexOf("deviceId") + 11, 16));
        test::TestDeviceSocket device(server.port(), *server.token(), deviceId);
        // The socket must be up before the window closes, or there would be no device to tell.
        QVERIFY(device.waitConnected());

        QuorvelEventApp app(std::nullopt, {.stopServer = [&server] { return server.stop(); }});
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.close();
        QTRY_VERIFY(!app.isVisible());
        // By the time the window has closed, the device was told and its socket closed.
        QVERIFY(device.waitClosed());
        // The state message has to be the last one before the close, so that a device learns the
        // reason while it can still read.
        QCOMPARE(
            device.messages.last(),
            QStringLiteral(
                "{\"type\":\"event_state\",\"status\":\"server_stopped\",\"eventId\":\"E1\"}"));
        QCOMPARE(device.socket.closeReason(), QStringLiteral("SERVER_STOPPED"));
        QVERIFY(!server.isListening());
    }

    void exitRequestsStopTheServerFirst() {
        StopRecorder stop;
        QuorvelEventApp app(std::nullopt, {.stopServer = stop.operation()});
        QEvent quit(QEvent::Quit);
        // The event goes to the application object and the test never closes the window, so the
        // shell has to notice the application's quit itself.
        QVERIFY(QCoreApplication::sendEvent(qApp, &quit));
        QCOMPARE(stop.calls, 1);
        // Waiting also keeps the recorder alive until the coroutine has written to it.
        QTRY_VERIFY(stop.finished);
    }

    void lifecycleChannelAnswersTheHost() {
        StopRecorder stop;
        auto app = std::make_unique<QuorvelEventApp>(std::nullopt,
                                                     ShellServices{.stopServer = stop.operation()});
        // The channel is looked up by name and does not belong to the window: the reference is
        // still used after the window is gone.
        NativeMethodChannel& channel =
            NativeMethodChannel::named(QStringLiteral("com.quorvel.event/app_lifecycle"));
        QVERIFY(channel.hasHandler());
        app.reset();
        // The handler must go with the window, or a later call from the host would reach a
        // destroyed object.
        QVERIFY(!channel.hasHandler());
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The moc output is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestQuorvelEventApp)
#include "test_quorvel_event_app.moc"
