// The live wall as the operator application opens it: the program itself, started again with
// the wall's argument, in a process of its own.
#include "event/event_model.h"
#include "event/photo_moderation.h"
#include "livewall/live_wall_windows.h"
#include "support/design_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace glimmora;
using namespace glimmora::test;

// Starts real wall processes through LiveWallWindows and judges them by what they leave behind:
// the frame log they write, the window list and the wall's registration. The log is shared and
// grows over the whole run, so a test that looks for new frames notes the line count first and
// passes it on as `from`.
class TestLiveWallProcess : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // The frame log's lines: "<time> <paint> <shown> <pending> <size> <newest>".
    QList<QStringList> frames() const {
        // The log is read from disk again on each call, because another process keeps adding to
        // it.
        QList<QStringList> lines;
        for (const QByteArray& line :
             readFile(m_dir.filePath(QStringLiteral("frames.log"))).split('\n')) {
            // Splitting text that ends in a newline yields an empty last part: "a\nb\n" gives "a",
            // "b" and "". A line caught while it is being written can still have too few fields,
            // so callers check the size or use value().
            if (!line.isEmpty()) {
                lines.append(QString::fromUtf8(line).split(u' '));
            }
        }
        return lines;
    }

    // Waits for a frame written after the first `from` lines with every card drawn, `shown`
    // cards and `newest` as its newest photo (any when empty); returns that newest photo.
    QString waitForFrame(qsizetype from, const QString& shown, const QString& newest = {}) const {
        // qWaitFor hands back only whether the condition came true, so the matching photo name is
        // carried out through this variable.
        QString found;
        const bool seen = QTest::qWaitFor(
            [&] {
                const QList<QStringList> lines = frames();
                for (qsizetype i = from; i < lines.size(); ++i) {
                    const QStringList& frame = lines.at(i);
                    // The size test comes first because the indexes after it need all six fields.
                    // With `shown` "2", a line ending in "2 0 800x600 photo_1.jpg" matches, while
                    // "2 1 800x600 photo_1.jpg" still has a card pending and "2 0 800x600 -" names
                    // no photo.
                    if (frame.size() == 6 && frame[2] == shown && frame[3] == "0" &&
                        frame[5] != "-" && (newest.isEmpty() || frame[5] == newest)) {
                        found = frame[5];
                        return true;
                    }
                }
                return false;
            },
            30000);
        // A timeout gives an empty string, which can't equal a photo name, so callers fail on it
        // without a separate flag.
        return seen ? found : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The wall runs in its own process and learns the log's path from the environment, so this
        // has to be set before the first wall is started.
        qputenv("GLIMMORA_LIVE_WALL_FRAME_LOG", m_dir.filePath("frames.log").toUtf8());
    }

    void theWallShowsTheEventAndEndsWhenClosed() {
        const QString folder = m_dir.filePath(QStringLiteral("event"));
        for (const QString& id : {QStringLiteral("1"), QStringLiteral("2")}) {
            GuestFixture guest;
            guest.id = id;
            guest.photo = encode(scenePhoto(320, 240), "jpg");
            addGuest(folder, guest);
        }
        const EventModel event(EventModel::Fields{.eventId = QStringLiteral("gala"),
                                                  .eventName = QStringLiteral("Gala"),
                                                  .eventFolderPath = folder});
        LiveWallWindows walls(QStringLiteral(GLIMMORA_APP_PATH));
        // A double click on OPEN LIVE WALL.
        auto first = walls.openLiveWallWindow(event);
        // Requested before the first call has been waited for, so the two overlap. Waiting in
        // between would only repeat the plain reopening checked further down.
        auto second = walls.openLiveWallWindow(event);
        wait(std::move(second));
        wait(std::move(first));
        // Both requests have ended by now, and together they must have left one entry that is past
        // its starting phase.
        QCOMPARE(walls.processes().windows().size(), 1);
        QVERIFY(!walls.processes().windows().first().starting);

        // Both guests' cards are drawn by the wall's own process.
        QVERIFY(QTest::qWaitFor(
            [this] {
                // Searches the log from its first line, which works because this test runs before
                // the others that draw two cards.
                const QList<QStringList> lines = frames();
                return std::any_of(lines.begin(), lines.end(), [](const QStringList& frame) {
                    return frame.size() == 6 && frame[2] == "2" && frame[3] == "0";
                });
            },
            30000));

        // Here the wall is fully up, unlike during the double click, and opening it again must
        // still not add a window.
        wait(walls.openLiveWallWindow(event));
        QCOMPARE(walls.processes().windows().size(), 1);

        wait(walls.closeLiveWallWindow(event.eventId()));
        // The list is polled, so the test does not depend on the entry being gone the moment the
        // close call returns.
        QVERIFY(QTest::qWaitFor([&walls] { return walls.processes().windows().isEmpty(); }, 10000));
    }

    // The wall is told by a message and reads the moderation again at once; a restarted wall
    // keeps the photo off.
    void hidingAPhotoTakesItOffTheRunningWall() {
        // A warning logged by this process that contains "moderation" fails the test. The match is
        // case-sensitive, and the "moderated" in the event's id and folder does not trigger it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("moderation")));
        const QString folder = m_dir.filePath(QStringLiteral("moderated"));
        for (const QString& id : {QStringLiteral("1"), QStringLiteral("2")}) {
            GuestFixture guest;
            guest.id = id;
            guest.photo = encode(scenePhoto(320, 240), "jpg");
            addGuest(folder, guest);
        }
        // Walls are looked up by event id across processes, as the last test shows, so a fresh id
        // keeps this test from meeting a wall left by another run.
        const EventModel event(
            EventModel::Fields{.eventId = QStringLiteral("moderated-") +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces),
                               .eventName = QStringLiteral("Moderated"),
                               .eventFolderPath = folder});
        LiveWallWindows walls(QStringLiteral(GLIMMORA_APP_PATH));
        qsizetype from = frames().size();
        wait(walls.openLiveWallWindow(event));
        // Whichever photo the wall reports as newest is the one to hide, so the test assumes
        // nothing about the order of two guests added in quick succession.
        const QString hidden = waitForFrame(from, QStringLiteral("2"));
        QVERIFY(!hidden.isEmpty());
        // The guests' ids 1 and 2 give the two file names, so if photo_1.jpg is hidden,
        // photo_2.jpg must remain.
        const QString other =
            hidden == "photo_1.jpg" ? QStringLiteral("photo_2.jpg") : QStringLiteral("photo_1.jpg");

        PhotoModerationState moderation;
        moderation.hidden = {hidden};
        // The file must be written before the message goes out, since the message makes the wall
        // read it.
        PhotoModeration::write(folder, moderation);
        from = frames().size();
        wait(walls.notifyModerationChanged(event.eventId()));
        // One card left is not enough: the newest photo must also be the one that was not hidden.
        QCOMPARE(waitForFrame(from, QStringLiteral("1"), other), other);

        wait(walls.closeLiveWallWindow(event.eventId()));
        QVERIFY(QTest::qWaitFor([&walls] { return walls.processes().windows().isEmpty(); }, 10000));
        // Counted after the first wall has gone, so the lines from here on belong to the restarted
        // one.
        from = frames().size();
        wait(walls.openLiveWallWindow(event));
        QCOMPARE(waitForFrame(from, QStringLiteral("1"), other), other);
        // Looks at all frames since the restart, not just the matching one, so a wall that showed
        // both photos briefly before applying the moderation fails too. value(2) gives an empty
        // string for a line that is too short, where an index would be out of range.
        const QList<QStringList> restarted = frames().mid(from);
        QVERIFY(std::none_of(restarted.begin(), restarted.end(),
                             [](const QStringList& frame) { return frame.value(2) == "2"; }));
        wait(walls.closeLiveWallWindow(event.eventId()));
        QVERIFY(QTest::qWaitFor([&walls] { return walls.processes().windows().isEmpty(); }, 10000));
    }

    // The operator application ended without closing the wall: the next one focuses that wall
    // instead of opening a second, and closes it.
    void aWallLeftRunningIsFoundAgain() {
        // No guests are added, because this test follows processes and registration and never
        // looks at frames.
        const EventModel event(EventModel::Fields{
            .eventId = QStringLiteral("left-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
            .eventName = QStringLiteral("Left"),
            .eventFolderPath = m_dir.filePath(QStringLiteral("left"))});
        // Stands for the application that ended. It stays alive here so that its window list can
        // still tell when the wall process exits.
        LiveWallWindows crashed(QStringLiteral(GLIMMORA_APP_PATH));
        wait(crashed.openLiveWallWindow(event));
        QCOMPARE(crashed.processes().windows().size(), 1);
        // The second instance can find the wall only through this registration, so it has to be
        // there before that instance asks.
        QTRY_VERIFY_WITH_TIMEOUT(LiveWallWindows::registeredWallProcess(
                                     event.eventId(), QStringLiteral(GLIMMORA_APP_PATH)),
                                 30000);

        LiveWallWindows restarted(QStringLiteral(GLIMMORA_APP_PATH));
        wait(restarted.openLiveWallWindow(event));
        // The second instance started no process and so lists none, while the first one's entry
        // shows that the wall is still running.
        QVERIFY(restarted.processes().windows().isEmpty());
        QCOMPARE(crashed.processes().windows().size(), 1);

        // Closed through one instance and observed through the other, since only the one that
        // started the wall lists it.
        wait(restarted.closeLiveWallWindow(event.eventId()));
        QVERIFY(
            QTest::qWaitFor([&crashed] { return crashed.processes().windows().isEmpty(); }, 10000));
        // A registration that outlived its wall would make the next opening look for a process
        // that is gone.
        QVERIFY(!LiveWallWindows::registeredWallProcess(event.eventId(),
                                                        QStringLiteral(GLIMMORA_APP_PATH)));
    }
};

QTEST_GUILESS_MAIN(TestLiveWallProcess)
#include "test_live_wall_process.moc"
