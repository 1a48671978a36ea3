/*
 * Tests the window that holds an open live wall, both through its keys and through messages sent
 * to its endpoint as another process would send them. The endpoint name is derived from the event
 * id, so each test gives its wall an id of its own and sends to the name made from the same id.
 * Timing of the relayout key runs on a clock the test moves by hand; the message tests use real
 * time and wait with timeouts.
 */
#include "livewall/live_wall_windows.h"
#include "platform/window_message_client.h"
#include "support/test_support.h"
#include "ui/livewall/open_live_wall.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

namespace {

// Only the event id is set; the other fields keep their defaults.
LiveWallWindowArgument argumentFor(const QString& eventId) {
    LiveWallWindowArgument argument;
    argument.eventId = eventId;
    return argument;
}

} // namespace

class TestOpenLiveWall : public QObject {
    Q_OBJECT

private slots:
    // Both the application-wide listener and the focused root see every key.
    void onePressRelayoutsOnce() {
        OpenLiveWall wall(argumentFor(QStringLiteral("keys")), new QLabel);
        qint64 now = 10000;
        // The lambda holds a reference to now, so each addition below moves the wall's clock
        // without any real waiting.
        wall.setRelayoutClock([&now] { return now; });
        wall.show();
        QVERIFY(QTest::qWaitForWindowActive(&wall));
        QSignalSpy relayouts(&wall, &OpenLiveWall::relayoutRequested);
        QTest::keyClick(&wall, Qt::Key_R);
        QCOMPARE(relayouts.size(), 1);
        // At 10100, 100 ms after the accepted press, a second one is dropped. Shift makes no
        // difference to that.
        now += 100;
        QTest::keyClick(&wall, Qt::Key_R, Qt::ShiftModifier);
        QCOMPARE(relayouts.size(), 1);
        // At 10300, 300 ms after the accepted press, the key counts again.
        now += 200;
        QTest::keyClick(&wall, Qt::Key_R, Qt::ShiftModifier);
        QCOMPARE(relayouts.size(), 2);
        now += 1000;
        // A held key: the first press counts, its repeats never.
        QTest::keyPress(&wall, Qt::Key_R);
        // Each repeat comes 500 ms after the last, longer than the 300 ms gap accepted above. What
        // holds them back must therefore be the auto-repeat flag, the last argument of the event,
        // and not the clock.
        for (int i = 0; i < 5; ++i) {
            now += 500;
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"),
                             true);
            QApplication::sendEvent(&wall, &repeat);
        }
        QTest::keyRelease(&wall, Qt::Key_R);
        QCOMPARE(relayouts.size(), 3);
        now += 1000;
        // Enough time has passed for a relayout, so only the key itself can be the reason that
        // none follows.
        QTest::keyClick(&wall, Qt::Key_T);
        QCOMPARE(relayouts.size(), 3);
    }

    void focusAndCloseMessagesReachTheWindow() {
        auto* wall = new OpenLiveWall(argumentFor(QStringLiteral("messages")), new QLabel);
        wall->setAttribute(Qt::WA_DeleteOnClose);
        // WA_DeleteOnClose makes closing destroy the window, and the QPointer then turns null.
        // That is how the end of this test sees the close without touching a deleted object.
        QPointer<OpenLiveWall> guarded(wall);
        wall->show();
        QVERIFY(QTest::qWaitForWindowExposed(wall));
        QSignalSpy stopped(wall, &OpenLiveWall::refreshingStopped);
        const QString endpoint = LiveWallWindows::endpointNameFor(QStringLiteral("messages"));
        test::wait(WindowMessageClient::send(endpoint, LiveWallWindows::focusMethod,
                                             std::chrono::milliseconds(3000)));
        QVERIFY(wall->isVisible());
        test::wait(WindowMessageClient::send(endpoint, LiveWallWindows::closeMethod,
                                             std::chrono::milliseconds(3000)));
        // Refreshing stops at once; the window closes a moment later.
        QVERIFY(stopped.size() >= 1);
        // Still alive after the close message has been answered, so the sender gets its reply
        // before the window goes.
        QVERIFY(guarded);
        QTRY_VERIFY_WITH_TIMEOUT(!guarded, 3000);
    }

    // A wall minimised on the venue screen comes back the way it was shown when it is focused.
    void focusGivesBackTheStateBeforeMinimising_data() {
        QTest::addColumn<Qt::WindowStates>("shown");
        QTest::addColumn<bool>("byWindowSystem");
        QTest::newRow("full screen") << Qt::WindowStates(Qt::WindowFullScreen) << false;
        // Some window systems report a minimised window without its full-screen flag.
        QTest::newRow("full screen, flag dropped")
            << Qt::WindowStates(Qt::WindowFullScreen) << true;
        QTest::newRow("maximised") << Qt::WindowStates(Qt::WindowMaximized) << false;
        QTest::newRow("plain window") << Qt::WindowStates(Qt::WindowNoState) << true;
    }
    void focusGivesBackTheStateBeforeMinimising() {
        QFETCH(Qt::WindowStates, shown);
        QFETCH(bool, byWindowSystem);
        // The row's name becomes part of the id, which gives each row a separate endpoint.
        const QString eventId = QStringLiteral("state-") + QTest::currentDataTag();
        OpenLiveWall wall(argumentFor(eventId), new QLabel);
        wall.setWindowState(shown);
        wall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wall));
        if (byWindowSystem) {
            // Sets the state to minimised alone, dropping any full-screen flag, whereas
            // showMinimized() adds the flag to the state already there. In the first case the wall
            // has to remember the earlier state itself.
            wall.setWindowState(Qt::WindowMinimized);
        } else {
            wall.showMinimized();
        }
        QTRY_VERIFY(wall.isMinimized());

        test::wait(WindowMessageClient::send(LiveWallWindows::endpointNameFor(eventId),
                                             LiveWallWindows::focusMethod,
                                             std::chrono::milliseconds(3000)));
        QTRY_VERIFY(!wall.isMinimized());
        // The active flag depends on which window has the focus, so it is masked out before
        // comparing.
        QCOMPARE(wall.windowState() & ~Qt::WindowActive, shown);
        QVERIFY(wall.isVisible());
    }
};

QTEST_MAIN(TestOpenLiveWall)
#include "test_open_live_wall.moc"
