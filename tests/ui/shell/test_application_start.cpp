/*
 * Checks which window the application opens for a given launch argument and for the stored pointer
 * to the current event. Each slot builds a window through ApplicationStart::createWindow and
 * inspects its first screen or its type. The slots share two temporary folders, one for
 * application data and one for events, and init clears the pointer before each slot so that an
 * event from an earlier slot can't decide the outcome. Where a dashboard starts a real server, the
 * slot stops it again before it ends.
 */
#include "base/app_paths.h"
#include "event/event_files.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/host_process.h"
#include "support/test_support.h"
#include "ui/create_event/event_date_dialog.h"
#include "ui/dashboard/event_dashboard_page.h"
#include "ui/home/operator_home_page.h"
#include "ui/shell/application_start.h"
#include "ui/shell/quorvel_event_app.h"
#include "ui/shell/screen_stack.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace glimmora;

namespace {

// A stop operation that completes at once, for windows whose shutdown is not under test.
QCoro::Task<> noServer() {
    co_return;
}

} // namespace

class TestApplicationStart : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    // Shared by the slots, so event names differ from test to test to keep their folders apart.
    QTemporaryDir m_events;

    // Creating an event also makes it the current one: the dashboard test below relies on this and
    // writes no pointer itself.
    EventModel createEvent(const QString& name) {
        return EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                        .eventName = name,
                                        .saveLocation = m_events.path()});
    }

    // The month the event date picker names for 7 March 2026.
    static QString pickerMonth() {
        const EventDateDialog dialog(QDate(2026, 3, 7), QDate(2026, 1, 1), QDate(2026, 12, 31));
        // The month button has no public accessor in QCalendarWidget, so it is looked up by the
        // object name Qt gives it. If that lookup fails, the empty text makes the caller's
        // comparison fail instead of crashing.
        const auto* month =
            dialog.calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        return month ? month->text() : QString();
    }

    // Null for a window that is not the operator application, so a wrong window type fails the
    // caller's check just as a wrong page does.
    static QWidget* firstScreen(QWidget* window) {
        auto* app = qobject_cast<QuorvelEventApp*>(window);
        return app ? app->screens()->top() : nullptr;
    }

private slots:
    // Runs before each test function and again for each data row. The environment variable has to
    // be set first, because the pointer file that is cleared next belongs under that folder.
    void init() {
        qputenv("APPDATA", m_appData.path().toUtf8());
        EventFiles::clearCurrentEvent();
    }

    void withoutPointerShowsHome_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("empty") << "";
        QTest::newRow("object without type") << "{}";
        // Cut off in the middle, so parsing fails; it has to end at the home page like an empty
        // argument.
        QTest::newRow("not json") << "{live";
        QTest::newRow("other type") << "{\"type\":\"dashboard\"}";
    }
    void withoutPointerShowsHome() {
        QFETCH(QString, argument);
        const auto window = ApplicationStart::createWindow(argument, {.stopServer = noServer});
        QVERIFY(qobject_cast<OperatorHomePage*>(firstScreen(window.get())));
    }

    void runningEventOpensItsDashboard() {
        const EventModel event = createEvent("Gala");
        // Declared before the window, so it is destroyed after it and the pointer handed to the
        // window stays valid. A free port keeps the test clear of servers that are already
        // running.
        ServerThread server(std::make_unique<LocalEventServer>(test::freePort()));
        const auto window =
            ApplicationStart::createWindow({}, {.stopServer = noServer, .serverThread = &server});
        auto* dashboard = qobject_cast<EventDashboardPage*>(firstScreen(window.get()));
        QVERIFY(dashboard);
        QCOMPARE(dashboard->controller().event().eventId(), event.eventId());
        // The dashboard starts the running event's server itself.
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->controller().server().listening, 10000);
        test::wait(server.call([](LocalEventServer& s) { return s.stop(); }));
    }

    void pausedEventShowsHomeAndForgetsThePointer() {
        // The event on disk is paused while the pointer says Running. The copy is loaded back from
        // the events folder and only its status is changed, so the two disagree on nothing else.
        EventFiles::pauseEvent(createEvent("Paused Gala"));
        // Paused since the pointer was written: put a stale pointer back.
        const EventModel stale = EventFiles::loadEvent(joinPath(m_events.path(), "Paused Gala"))
                                     .copyWith({.status = EventStatus::Running});
        EventFiles::setCurrentEvent(stale);
        const auto window = ApplicationStart::createWindow({}, {.stopServer = noServer});
        QVERIFY(qobject_cast<OperatorHomePage*>(firstScreen(window.get())));
        // Showing home is not enough: the pointer file has to be gone too, or the next start would
        // look at the same stale event again.
        QVERIFY(!QFile::exists(EventFiles::currentEventFile()));
    }

    void liveWallArgumentShowsOnlyTheLiveWall() {
        // A pointer that would be forgotten if it were read.
        const EventModel event = createEvent("Wall Gala");
        // With its folder gone the event can't be loaded, so an operator start would drop the
        // pointer. The pointer file still existing at the end shows that the live wall start left
        // it alone.
        QDir(event.eventFolderPath()).removeRecursively();
        const auto window = ApplicationStart::createWindow(
            QStringLiteral("{\"type\":\"live_wall\",\"eventFolderPath\":\"x\"}"),
            {.stopServer = noServer});
        QVERIFY(!qobject_cast<QuorvelEventApp*>(window.get()));
        QCOMPARE(window->objectName(), QStringLiteral("liveWallWindow"));
        QVERIFY(QFile::exists(EventFiles::currentEventFile()));
    }

    // The test runs with LC_ALL=de_DE.UTF-8: both kinds of window speak English all the same.
    void windowsSpeakEnglishOnAGermanSystem_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("operator") << "";
        QTest::newRow("live wall") << "{\"type\":\"live_wall\",\"eventFolderPath\":\"x\"}";
    }
    void windowsSpeakEnglishOnAGermanSystem() {
        QFETCH(QString, argument);
        // A precondition on the environment: without a German system locale the English result
        // below would prove nothing.
        QCOMPARE(QLocale::system().language(), QLocale::German);
        // Left to the system, the picker speaks German.
        QLocale::setDefault(QLocale::system());
        QCOMPARE(pickerMonth(), QStringLiteral("M\u00e4rz"));

        const auto window = ApplicationStart::createWindow(argument, {.stopServer = noServer});
        // Creating the window has to change the default locale of the whole process as well, since
        // the picker in the next check is a separate dialog that is not a child of this window.
        QCOMPARE(window->locale().name(), QStringLiteral("en_US"));
        QCOMPARE(pickerMonth(), QStringLiteral("March"));
    }

    // The type is right but nameYAdjustment holds the text \"5\" where a number belongs. An
    // argument that fails to read falls back to the operator window instead of a live wall with
    // partial settings.
    void liveWallArgumentThatDoesNotReadStartsTheOperatorApplication() {
        const auto window = ApplicationStart::createWindow(
            QStringLiteral("{\"type\":\"live_wall\",\"nameYAdjustment\":\"5\"}"),
            {.stopServer = noServer});
        QVERIFY(qobject_cast<QuorvelEventApp*>(window.get()));
    }
};

QTEST_MAIN(TestApplicationStart)
#include "test_application_start.moc"
