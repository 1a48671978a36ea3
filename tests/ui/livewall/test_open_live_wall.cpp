/*
 * Drives a live wall window from outside, through key presses, messages to the window's endpoint
 * and files changed in the event's folder. The event id ties these together, since the endpoint a
 * message goes to is derived from it. The key, message and window state tests wrap a plain QLabel
 * and need no photos, while the design and invitation tests build the real wall over a temporary
 * folder and inspect its scene. Painting, messages and window states settle asynchronously, so
 * many checks wait for a result instead of reading it right after its cause.
 */
#include "base/app_paths.h"
#include "design/design_fonts.h"
#include "event/event_folder_names.h"
#include "event/event_model.h"
#include "livewall/live_wall_windows.h"
#include "platform/window_message_client.h"
#include "support/design_fixtures.h"
#include "support/qr_reading.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/kit/live_wall.h"
#include "ui/livewall/open_live_wall.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

namespace {

// Sets nothing but the event id, which is enough for a window whose content is a plain label.
// Tests that send messages must use the same id to work out the endpoint.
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
        // The clock reads the local variable by reference, so the test moves time forward by
        // adding to it and never has to sleep.
        wall.setRelayoutClock([&now] { return now; });
        wall.show();
        QVERIFY(QTest::qWaitForWindowActive(&wall));
        QSignalSpy relayouts(&wall, &OpenLiveWall::relayoutRequested);
        QTest::keyClick(&wall, Qt::Key_R);
        QCOMPARE(relayouts.size(), 1);
        now += 100;
        // This press comes 100 ms after the one that counted and is swallowed. The next comes 300
        // ms after the counted one and passes, so the minimum gap lies somewhere between the two.
        // Shift makes no difference to either.
        QTest::keyClick(&wall, Qt::Key_R, Qt::ShiftModifier);
        QCOMPARE(relayouts.size(), 1);
        now += 200;
        QTest::keyClick(&wall, Qt::Key_R, Qt::ShiftModifier);
        QCOMPARE(relayouts.size(), 2);
        now += 1000;
        // A held key: the first press counts, its repeats never.
        QTest::keyPress(&wall, Qt::Key_R);
        for (int i = 0; i < 5; ++i) {
            // Steps of 500 ms are longer than the gap that let a separate press through, so the
            // clock alone would accept these events. They have to be turned away because they are
            // marked as repeats.
            now += 500;
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"),
                             true);
            // The event is built by hand because its last argument, the auto-repeat flag, is what
            // is being tested.
            QApplication::sendEvent(&wall, &repeat);
        }
        QTest::keyRelease(&wall, Qt::Key_R);
        QCOMPARE(relayouts.size(), 3);
        now += 1000;
        // Enough time has passed for a press to count, so the unchanged total shows that T is not
        // a relayout key.
        QTest::keyClick(&wall, Qt::Key_T);
        QCOMPARE(relayouts.size(), 3);
    }

    void focusAndCloseMessagesReachTheWindow() {
        auto* wall = new OpenLiveWall(argumentFor(QStringLiteral("messages")), new QLabel);
        wall->setAttribute(Qt::WA_DeleteOnClose);
        // The window deletes itself on closing, so the test must not delete it. The guarded
        // pointer turns null at that moment, which is how the closing is observed.
        QPointer<OpenLiveWall> guarded(wall);
        wall->show();
        QVERIFY(QTest::qWaitForWindowExposed(wall));
        QSignalSpy stopped(wall, &OpenLiveWall::refreshingStopped);
        const QString endpoint = LiveWallWindows::endpointNameFor(QStringLiteral("messages"));
        // Waiting for the send to finish lets the next line check that a focus message leaves the
        // window open.
        test::wait(WindowMessageClient::send(endpoint, LiveWallWindows::focusMethod,
                                             std::chrono::milliseconds(3000)));
        QVERIFY(wall->isVisible());
        test::wait(WindowMessageClient::send(endpoint, LiveWallWindows::closeMethod,
                                             std::chrono::milliseconds(3000)));
        // Refreshing stops at once; the window closes a moment later.
        QVERIFY(stopped.size() >= 1);
        // The close message has already been handled here, yet the window must still exist.
        // Closing it directly in the handler would fail this line.
        QVERIFY(guarded);
        QTRY_VERIFY_WITH_TIMEOUT(!guarded, 3000);
    }

    // SAVE DESIGN in the operator application: the open wall reads the event's design again
    // and draws the same photos, in the same places, in it.
    void aSavedDesignReachesTheOpenWall() {
        DesignFonts::registerBundled();
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("event"));
        for (const QString& id : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}) {
            test::GuestFixture guest;
            guest.id = id;
            guest.name = QStringLiteral("Guest ") + id;
            guest.message = QStringLiteral("What a night");
            guest.photo = test::encode(test::scenePhoto(320, 240), "jpg");
            test::addGuest(folder, guest);
        }
        // The endpoint follows from the event id, so the time in it keeps this run's messages away
        // from a wall left open by another run.
        const QString eventId =
            QStringLiteral("design-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const DateTime created = DateTime::local(QDate(2026, 6, 1), QTime(18, 0));
        EventModel event(EventModel::Fields{.eventId = eventId,
                                            .eventName = QStringLiteral("Gala"),
                                            .eventDate = created,
                                            .eventFolderPath = folder,
                                            .createdAt = created,
                                            .updatedAt = created});
        const QString document = joinPath(folder, EventFolderNames::eventDocument);
        // The document has to be on disk before the wall is told of a change, because the message
        // names no design and the wall goes back to this file for it.
        test::writeFile(document, event.toJsonString());

        const auto root = OpenLiveWall::withLiveWall(LiveWallWindowArgument::forEvent(event));
        root->resize(960, 540);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        LiveWall* wall = root->findChild<LiveWall*>();
        QVERIFY(wall);
        LiveWallScene& scene = wall->scene();
        // The waits build on each other: three photos painted, no card still pending, then one
        // full card motion. Only after that are the positions final enough to be remembered.
        QTRY_COMPARE_WITH_TIMEOUT(scene.paintedPaths().size(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(scene.pendingCards(), 0, 10000);
        QTest::qWait(LiveWallCardMotion::durationMs + 100);
        QVERIFY(
            wall->grab().save(QDir(test::screenshotFolder()).filePath("wall_design_before.png")));
        // Positions are kept by photo path, so the later comparison does not depend on the order
        // in which the layout lists its cards.
        QHash<QString, QRectF> places;
        for (const LiveWallPlacedCard& card : scene.layout().cards) {
            places.insert(card.path, card.rect);
        }

        // Starting from the event's own fields changes four values and keeps the rest, so the
        // later comparison of the whole design also covers the untouched ones.
        EventDesign::Fields design = event.design().fields();
        design.selectedShape = QStringLiteral("Diamond");
        design.nameFontFamily = QStringLiteral("Playfair Display");
        design.nameTextColor = QStringLiteral("Yellow");
        design.messageTextColor = QStringLiteral("Cyan");
        event = event.copyWith({.design = EventDesign(design)});
        test::writeFile(document, event.toJsonString());
        test::wait(WindowMessageClient::send(LiveWallWindows::endpointNameFor(eventId),
                                             LiveWallWindows::designChangedMethod,
                                             std::chrono::milliseconds(3000)));
        // Waiting for one changed field tells when the new design has arrived. The full comparison
        // after it then gives a readable failure if another field was lost.
        QTRY_COMPARE_WITH_TIMEOUT(scene.inputs().design.selectedShape, QStringLiteral("Diamond"),
                                  5000);
        QCOMPARE(scene.inputs().design, design);
        QCOMPARE(scene.inputs().eventFolderPath, folder);
        QTRY_COMPARE_WITH_TIMEOUT(scene.pendingCards(), 0, 10000);
        QTRY_COMPARE(scene.paintedPaths().size(), 3);
        for (const LiveWallPlacedCard& card : scene.layout().cards) {
            // A path that was not there before looks up an empty rectangle, so a swapped photo
            // fails here just as a moved one does.
            QCOMPARE(card.rect, places.value(card.path));
        }
        QVERIFY(
            wall->grab().save(QDir(test::screenshotFolder()).filePath("wall_design_after.png")));

        // A design that cannot be read leaves the wall as it was.
        test::writeFile(document, "{ not json");
        test::wait(WindowMessageClient::send(LiveWallWindows::endpointNameFor(eventId),
                                             LiveWallWindows::designChangedMethod,
                                             std::chrono::milliseconds(3000)));
        // Nothing is expected to change, so there is no condition to wait for. The pause gives a
        // wrong update time to show itself before the old design and the three photos are checked.
        QTest::qWait(200);
        QCOMPARE(scene.inputs().design, design);
        QCOMPARE(scene.feed().photos().size(), 3);
    }

    // The wall guests see, before the first photo: an invitation in the design's type, with
    // the join code under it when the operator shows it; the corner code once photos come.
    void theEmptyWallInvitesGuests() {
        DesignFonts::registerBundled();
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("event"));
        QVERIFY(QDir().mkpath(joinPath(folder, QStringLiteral("Photos"))));
        LiveWallWindowArgument argument;
        argument.eventId =
            QStringLiteral("invite-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        argument.eventFolderPath = folder;
        argument.design.nameFontFamily = QStringLiteral("Playfair Display");
        argument.design.nameTextColor = QStringLiteral("Black");
        const auto root = OpenLiveWall::withLiveWall(argument);
        root->resize(1280, 720);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        LiveWall* wall = root->findChild<LiveWall*>();
        QVERIFY(wall);
        LiveWallScene& scene = wall->scene();
        // No join code has been sent yet, and the invitation stands without one.
        QCOMPARE(scene.waitingLines(),
                 QStringList{QStringLiteral("Scan the code to share your photos")});
        QVERIFY(wall->grab().save(
            QDir(test::screenshotFolder()).filePath("wall_waiting_without_code.png")));

        const QString link =
            QStringLiteral("http://192.168.1.20:8080/join?eventId=17&"
                           "generation=3&token=abcdefghijklmnopqrstuvwxyz-_0123&v=1");
        // Unlike a design change, this message carries its content, the link itself, so no file
        // has to be written first.
        test::wait(WindowMessageClient::send(LiveWallWindows::endpointNameFor(argument.eventId),
                                             LiveWallWindows::joinCodeMessage(link),
                                             std::chrono::milliseconds(3000)));
        QTRY_COMPARE(scene.joinCode(), std::optional<QString>(link));
        const QImage waiting = wall->grab().toImage();
        QVERIFY(
            waiting.save(QDir(test::screenshotFolder()).filePath("wall_waiting_with_code.png")));
        // Large, in the middle of the wall, and read by a phone.
        const QRectF centred = scene.joinCodeArea();
        // The wall is 1280 wide, so its middle is at x 640. The y value is taken from the area
        // itself, which means that just the horizontal placing is checked.
        QVERIFY(centred.contains(QPointF(640, centred.center().y())));
        QVERIFY(centred.width() > 200);
        // Decoding the grabbed picture checks what was painted, including size and contrast, and
        // not merely the link stored in the scene.
        QCOMPARE(test::readQrCode(waiting), std::optional<QByteArray>(link.toUtf8()));

        test::GuestFixture guest;
        guest.id = QStringLiteral("1");
        guest.photo = test::encode(test::scenePhoto(320, 240), "jpg");
        // No message follows the new photo: the wall has to find it in the folder by itself.
        test::addGuest(folder, guest);
        QTRY_COMPARE_WITH_TIMEOUT(scene.feed().photos().size(), 1, 5000);
        QCOMPARE(scene.waitingLines(), QStringList{});
        // Of 1280 pixels the code must now reach past 1200, which the centred one need not do. The
        // move may take a moment, hence the wait, and the code must still be readable afterwards.
        QTRY_VERIFY(scene.joinCodeArea().right() > 1200);
        QCOMPARE(test::readQrCode(wall->grab().toImage()),
                 std::optional<QByteArray>(link.toUtf8()));
    }

    // The dashboard's preview keeps its own words for the operator.
    void thePreviewWaitsInItsOwnWords() {
        // A bare scene with no window around it and nothing set shows the default lines, which the
        // open wall replaces with its invitation.
        LiveWallScene scene;
        QCOMPARE(scene.waitingLines(),
                 (QStringList{QStringLiteral("Live Wall Preview"),
                              QStringLiteral("Waiting for guest photos...")}));
    }

    // The operator learns the keys of full screen for a few seconds, whenever the window enters
    // or leaves it; the venue's wall is left clean after that.
    void fullScreenKeysAreHintedForAWhile() {
        OpenLiveWall wall(argumentFor(QStringLiteral("hint")), new QLabel);
        wall.resize(1280, 720);
        wall.show();
        QVERIFY(QTest::qWaitForWindowActive(&wall));
        auto* hint = wall.findChild<QLabel*>(QStringLiteral("liveWallKeyHint"));
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("Press F11 for full screen"));
        QTest::keyClick(&wall, Qt::Key_F11);
        QTRY_VERIFY(wall.isFullScreen());
        QTRY_COMPARE(hint->text(), QStringLiteral("Press F11 or Esc to leave full screen"));
        QVERIFY(hint->isVisible());
        // The hint has to be placed again for the new window size, or it could end up partly
        // outside.
        QVERIFY(wall.rect().contains(hint->geometry()));
        QVERIFY(wall.grab().save(
            QDir(test::screenshotFolder()).filePath(QStringLiteral("live_wall_key_hint.png"))));
        // The two seconds on top of the hint's own time are slack for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isVisible(), OpenLiveWall::keyHintMs + 2000);
        // The hint has already gone by now, so seeing it again below proves that leaving full
        // screen brings it back with the other text.
        QTest::keyClick(&wall, Qt::Key_Escape);
        QTRY_VERIFY(!wall.isFullScreen());
        QTRY_COMPARE(hint->text(), QStringLiteral("Press F11 for full screen"));
        QVERIFY(hint->isVisible());
    }

    // A wall minimised on the venue screen comes back the way it was shown when it is focused.
    void focusGivesBackTheStateBeforeMinimising_data() {
        // The first column is the state the wall is shown in and must return to. The second
        // chooses how it is minimised: false keeps the earlier state flags beside the minimised
        // one, true replaces them.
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
        const QString eventId = QStringLiteral("state-") + QTest::currentDataTag();
        OpenLiveWall wall(argumentFor(eventId), new QLabel);
        wall.setWindowState(shown);
        wall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wall));
        if (byWindowSystem) {
            // Setting this single flag wipes the full-screen one, so the wall can restore it only
            // if it remembered the state from before. showMinimized in the other branch adds the
            // flag to those already set.
            wall.setWindowState(Qt::WindowMinimized);
        } else {
            wall.showMinimized();
        }
        QTRY_VERIFY(wall.isMinimized());

        test::wait(WindowMessageClient::send(LiveWallWindows::endpointNameFor(eventId),
                                             LiveWallWindows::focusMethod,
                                             std::chrono::milliseconds(3000)));
        QTRY_VERIFY(!wall.isMinimized());
        // Focusing also makes the window active, which sets a flag the expected state does not
        // have, so that flag is masked out.
        QCOMPARE(wall.windowState() & ~Qt::WindowActive, shown);
        QVERIFY(wall.isVisible());
    }
};

QTEST_MAIN(TestOpenLiveWall)
#include "test_open_live_wall.moc"
